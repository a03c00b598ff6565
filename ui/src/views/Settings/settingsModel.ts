// The settings view's choices and rules. Nothing here touches the DOM or Preact.
import { countLabel } from '../../lib/format';
import type { Settings, Theme } from '../../lib/types';

export const KEEP_CHOICES: readonly { value: number; label: string }[] = [
  { value: 1, label: '1 day' },
  { value: 7, label: '1 week' },
  { value: 30, label: '30 days' },
  { value: 90, label: '3 months' },
  { value: 365, label: '1 year' },
  { value: 0, label: 'Forever' },
];

export const SIZE_CHOICES: readonly number[] = [500, 1000, 5000, 20000, 100000];

/** A size choice as the user reads it: "1,000 clips" in English. */
export function sizeLabel(n: number, locale?: string | string[]): string {
  return countLabel(n, 'clip', 'clips', locale);
}

export const SHORTCUT_PRESETS: readonly string[] = ['Ctrl+Alt+V', 'Ctrl+Shift+V', 'Ctrl+`', 'Alt+V'];

export const THEME_CHOICES: readonly { value: Theme; label: string }[] = [
  { value: 'system', label: 'Match system' },
  { value: 'dark', label: 'Dark' },
  { value: 'light', label: 'Light' },
];

export const SECRET_POLICIES: readonly { value: Settings['secretPolicy']; label: string }[] = [
  { value: 'skip', label: 'Don’t save them' },
  { value: 'mask', label: 'Keep hidden for 15 minutes' },
];

/** The whole record as last received, with one field replaced: what every control saves. */
export function withSetting<K extends keyof Settings>(settings: Settings, key: K, value: Settings[K]): Settings {
  return { ...settings, [key]: value };
}

/** A program list with the trimmed name appended, or null when there is nothing to add. Doubles are allowed. */
export function addProgram(list: readonly string[], typed: string): string[] | null {
  const name = typed.trim();
  return name === '' ? null : [...list, name];
}

/** A program list without that name: a program named twice leaves the list altogether. */
export function removeProgram(list: readonly string[], name: string): string[] {
  return list.filter((n) => n !== name);
}

/** The start-at-login switch names what starts the program on the platform the back end reports. */
export function startAtLoginLabel(platform: string): string {
  return platform === 'windows' ? 'Start with Windows' : 'Start at login';
}

/** An example program name as the platform's watcher reports it. */
export function excludedAppsPlaceholder(platform: string): string {
  return platform === 'windows' ? 'Add, e.g. KeePassXC.exe' : 'Add, e.g. keepassxc';
}

// Key names that sway's bindsym spells otherwise than our accelerators.
const SWAY_KEYS: Record<string, string> = {
  '`': 'grave', ',': 'comma', '.': 'period', '/': 'slash', ';': 'semicolon', '-': 'minus', '=': 'equal',
  Space: 'space', Enter: 'Return',
};
const SWAY_MODIFIERS: Record<string, string> = { Ctrl: 'Ctrl', Alt: 'Alt', Shift: 'Shift', Super: 'Mod4', Win: 'Mod4', Meta: 'Mod4' };

/** The sway config line that binds the quick-paste shortcut to the command line that opens it. */
export function swayBinding(shortcut: string): string {
  const parts = shortcut.split('+').filter((p) => p !== '');
  // "Ctrl++" names the plus key.
  const key = shortcut.endsWith('++') ? 'plus' : (parts.pop() ?? 'v');
  const mods = parts.map((m) => SWAY_MODIFIERS[m] ?? m);
  const name = SWAY_KEYS[key] ?? (key.length === 1 ? key.toLowerCase() : key);
  return `bindsym ${[...mods, name].join('+')} exec fennimar --quick`;
}

/** What the excluded programs' list can do in this session: the Wayland clipboard names no program. */
export function excludedAppsDetail(session: string | undefined): string {
  return session === 'wayland'
    ? 'Your desktop doesn’t say which app a copy came from, so this list can’t apply here. Copies that password managers mark as private are still ignored.'
    : 'By program name. Copies that password managers mark as private are always ignored.';
}

/** What the Ctrl+Shift+V list can do: X11 and wlroots compositors (sway) say which app is in
 * front; other Wayland desktops don't, nor a back end too old to say. */
export function ctrlShiftVDetail(session: string | undefined, windowInFront?: boolean): string {
  const knows = session !== 'wayland' || windowInFront === true;
  if (!knows) {
    return 'Your desktop doesn’t say which app is in front, so quick paste always sends Ctrl+V here.';
  }
  return session === 'wayland'
    ? 'Terminals are known already. Add other apps by their app id, as your desktop names them (foot, org.gnome.Console).'
    : 'Terminals are known already. Add other apps by the name in their window class.';
}

/** The line that starts Fennimar in the tray from sway's config, where no autostart entry is read. */
export const SWAY_START_LINE = 'exec fennimar --hidden';

/** What "Start at login" does: where the session doesn't run autostart entries, the switch can't
 * help, and the user adds a line to the session's config instead. */
export function startAtLoginDetail(autostart: boolean | undefined): string {
  return autostart === false
    ? 'Your session doesn’t start apps from autostart entries, so this switch can’t start Fennimar. In sway, add this line to its config instead:'
    : 'Opens quietly in the tray, recording.';
}

/** The toast after clearing. */
export function removedText(n: number): string {
  return `Removed ${countLabel(n, 'clip')}`;
}

export type ClearMode = 'history' | 'everything';

export const CLEAR_DIALOGS: Record<ClearMode, { title: string; text: string; confirm: string; everything: boolean }> = {
  history: {
    title: 'Clear history?',
    text: 'Removes every clip that isn’t pinned or in a folder. This can’t be undone.',
    confirm: 'Clear history',
    everything: false,
  },
  everything: {
    title: 'Delete everything?',
    text: 'Removes every clip, including pinned ones and those in folders. Snippets stay. This can’t be undone.',
    confirm: 'Delete everything',
    everything: true,
  },
};

/** A recognition language pack by its name in English ("eng" → "English", "chi_sim" →
 * "Chinese (chi_sim)"); the pack's own name when the browser does not know it. */
export function languageLabel(pack: string): string {
  const [code, variant] = pack.split('_');
  try {
    const name = new Intl.DisplayNames(['en-GB'], { type: 'language' }).of(code);
    if (name && name !== code) return variant ? `${name} (${pack})` : name;
  } catch {
    // Not a code the browser reads as a language.
  }
  return pack;
}

/** The recognition languages after switching one on or off; the last one stays on. */
export function toggleLanguage(languages: readonly string[], pack: string, on: boolean): string[] {
  if (on) return languages.includes(pack) ? [...languages] : [...languages, pack];
  const rest = languages.filter((l) => l !== pack);
  return rest.length > 0 ? rest : [...languages];
}

/** The toast after an import: what came in, and what the history held already. */
export function importedLine(added: number, merged: number): string {
  const clips = (n: number) => (n === 1 ? '1 clip' : `${n} clips`);
  if (added === 0 && merged === 0) return 'The file held no clips';
  if (merged === 0) return `Imported ${clips(added)}`;
  return `Imported ${clips(added)}; ${merged} ${merged === 1 ? 'was' : 'were'} here already`;
}
