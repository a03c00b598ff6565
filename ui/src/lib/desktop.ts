import type { AppInfo, DesktopInfo } from './types';

/**
 * What quick paste really does on this desktop, in the words the windows use: whether Enter
 * pastes or only copies, and which key opens the quick window, or what to do where none is
 * bound. No text names a key that nothing has bound.
 */
export interface QuickPasteTexts {
  /** The key that opens quick paste from any app, or null where the program knows of none. */
  shortcut: string | null;
  /** What Enter does in the quick window: "paste", or "copy" where the desktop lets no program type. */
  enter: 'paste' | 'copy';
  /** The sidebar's line above the key (or alone, where no key is bound). */
  sidebar: string;
  /** The empty history's tip where no key is bound (with a key, it shows the key instead). */
  unboundTip: string;
  /** What the settings view says is set up, one sentence each. */
  status: string[];
}

const COPY_ONLY = 'Your desktop doesn’t let Fennimar type, so Enter in quick paste only copies: paste with Ctrl+V.';

/** The desktop's report, or for a back end that gives none, what its session implies. */
export function desktopOf(info: Pick<AppInfo, 'desktop' | 'session' | 'settings'>): DesktopInfo {
  if (info.desktop) return info.desktop;
  return info.session === 'wayland'
    ? { name: 'wayland', paste: true, shortcut: '', shortcutHow: 'compositor' }
    : { name: 'x11', paste: true, shortcut: info.settings.shortcut, shortcutHow: 'x11-grab' };
}

/** Where nothing is bound, what to do instead, by desktop. */
function unbound(desktop: DesktopInfo, setting: string): { sidebar: string; tip: string; status: string } {
  if (desktop.shortcutHow === 'compositor') {
    const where = desktop.name === 'sway' ? 'sway’s config' : 'your desktop’s keyboard settings';
    return {
      sidebar: `Quick paste: bind a key in ${where} (see Settings)`,
      tip: `Tip: for quick paste from any app, bind a key to fennimar --quick in ${where}. Settings shows how.`,
      status: `Fennimar can’t bind a key here: bind one to fennimar --quick in ${where}.`,
    };
  }
  if (desktop.name === 'gnome') {
    return {
      sidebar: 'Quick paste: no key works over GNOME’s windows yet (see Settings)',
      tip: 'Tip: quick paste has no key over GNOME’s windows yet. Settings shows how to set one up.',
      status: 'No key opens quick paste over GNOME’s windows yet.',
    };
  }
  return {
    sidebar: `Quick paste: ${setting} is taken, choose another key in Settings`,
    tip: `Tip: ${setting} couldn’t be set up for quick paste, another app may have it. Choose another key in Settings.`,
    status: `${setting} couldn’t be set up: another app may have it. Choose another key.`,
  };
}

export function quickPasteTexts(desktop: DesktopInfo, setting: string): QuickPasteTexts {
  const bound = desktop.shortcut !== '' ? desktop.shortcut : null;
  const status: string[] = [];
  const missing = unbound(desktop, setting);
  if (bound && desktop.shortcutHow === 'kglobalaccel') {
    status.push(`${bound} is set up in KDE’s shortcuts: it opens quick paste from any app.`);
  } else if (!bound) {
    status.push(missing.status);
  }
  if (!desktop.paste) status.push(COPY_ONLY);
  else if (desktop.name === 'kde') status.push('KWin lets Fennimar type, so Enter in quick paste pastes into the app you were using.');
  return {
    shortcut: bound,
    enter: desktop.paste ? 'paste' : 'copy',
    sidebar: bound ? 'Quick paste from anywhere' : missing.sidebar,
    unboundTip: missing.tip,
    status,
  };
}
