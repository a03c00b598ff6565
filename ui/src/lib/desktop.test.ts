import { describe, expect, it } from 'vitest';
import { desktopOf, quickPasteTexts } from './desktop';
import type { DesktopInfo } from './types';

const desktop = (name: DesktopInfo['name'], paste: boolean, shortcut: string, shortcutHow: DesktopInfo['shortcutHow']) =>
  ({ name, paste, shortcut, shortcutHow }) as DesktopInfo;

describe('quickPasteTexts', () => {
  it.each([
    // desktop, Enter, key shown, sidebar, a word of the tip where no key is bound
    [desktop('x11', true, 'Ctrl+Alt+V', 'x11-grab'), 'paste', 'Ctrl+Alt+V', 'Quick paste from anywhere', null],
    [desktop('kde', true, 'Ctrl+Alt+V', 'kglobalaccel'), 'paste', 'Ctrl+Alt+V', 'Quick paste from anywhere', null],
    [desktop('sway', true, '', 'compositor'), 'paste', null, 'Quick paste: bind a key in sway’s config (see Settings)', 'sway’s config'],
    [desktop('wayland', false, '', 'compositor'), 'copy', null, 'Quick paste: bind a key in your desktop’s keyboard settings (see Settings)', 'keyboard settings'],
    [desktop('gnome', false, '', 'none'), 'copy', null, 'Quick paste: no key works over GNOME’s windows yet (see Settings)', 'GNOME'],
    // a grab or a registration another program's key refused
    [desktop('x11', true, '', 'none'), 'paste', null, 'Quick paste: Ctrl+Alt+V is taken, choose another key in Settings', 'another app'],
    [desktop('kde', true, '', 'none'), 'paste', null, 'Quick paste: Ctrl+Alt+V is taken, choose another key in Settings', 'another app'],
  ] as const)('%o: Enter %s, key %s', (info, enter, shortcut, sidebar, tipWord) => {
    const texts = quickPasteTexts(info, 'Ctrl+Alt+V');
    expect(texts.enter).toBe(enter);
    expect(texts.shortcut).toBe(shortcut);
    expect(texts.sidebar).toBe(sidebar);
    if (tipWord) expect(texts.unboundTip).toContain(tipWord);
    // No text promises the setting's key where nothing bound it.
    if (!shortcut) expect(texts.unboundTip.includes('press')).toBe(false);
  });

  it.each([
    [desktop('kde', true, 'Ctrl+Alt+V', 'kglobalaccel'), ['Ctrl+Alt+V is set up in KDE’s shortcuts', 'KWin lets Fennimar type']],
    [desktop('kde', false, '', 'none'), ['Ctrl+Alt+V couldn’t be set up', 'only copies']],
    [desktop('sway', true, '', 'compositor'), ['bind one to fennimar --quick in sway’s config']],
    [desktop('x11', true, 'Ctrl+Alt+V', 'x11-grab'), []],
  ] as const)('the settings view says what is set up on %o', (info, parts) => {
    const status = quickPasteTexts(info, 'Ctrl+Alt+V').status;
    expect(status.length).toBe(parts.length);
    parts.forEach((part, i) => expect(status[i]).toContain(part));
  });
});

describe('desktopOf', () => {
  const settings = { shortcut: 'Ctrl+Shift+Space' } as never;
  it.each([
    ['x11', desktop('x11', true, 'Ctrl+Shift+Space', 'x11-grab')],
    ['wayland', desktop('wayland', true, '', 'compositor')],
    [undefined, desktop('x11', true, 'Ctrl+Shift+Space', 'x11-grab')],
  ])('a back end without a report in session %s', (session, expected) => {
    expect(desktopOf({ session, settings })).toEqual(expected);
  });

  it('takes the report where there is one', () => {
    const kde = desktop('kde', true, 'Ctrl+Alt+V', 'kglobalaccel');
    expect(desktopOf({ session: 'wayland', settings, desktop: kde })).toBe(kde);
  });
});
