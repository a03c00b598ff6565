import { describe, expect, it } from 'vitest';
import { canRun, PASSPHRASE_DIALOGS, showsMismatch, type PassphraseMode } from './passphrase';
import {
  addProgram,
  ctrlShiftVDetail,
  importedLine,
  excludedAppsDetail,
  KEEP_CHOICES,
  languageLabel,
  removedText,
  removeProgram,
  SIZE_CHOICES,
  sizeLabel,
  startAtLoginDetail,
  startAtLoginLabel,
  swayBinding,
  toggleLanguage,
  withSetting,
} from './settingsModel';
import { SETTINGS } from './settingsFixture';

describe('sizeLabel', () => {
  it.each([
    [500, 'en', '500 clips'],
    [1000, 'en', '1,000 clips'],
    [100000, 'en', '100,000 clips'],
    [20000, 'de', '20.000 clips'],
    [1000, 'fr', '1\u202f000 clips'],
  ])('%i in %s', (n, locale, expected) => {
    expect(sizeLabel(n, locale)).toBe(expected);
  });

  it('offers the five sizes and six keep choices in order', () => {
    expect(SIZE_CHOICES).toEqual([500, 1000, 5000, 20000, 100000]);
    expect(KEEP_CHOICES.map((c) => [c.value, c.label])).toEqual([
      [1, '1 day'],
      [7, '1 week'],
      [30, '30 days'],
      [90, '3 months'],
      [365, '1 year'],
      [0, 'Forever'],
    ]);
  });
});

describe('withSetting', () => {
  it('changes one field of the whole record and leaves the record received alone', () => {
    const saved = withSetting(SETTINGS, 'keepDays', 0);
    expect(saved).toEqual({ ...SETTINGS, keepDays: 0 });
    expect(SETTINGS.keepDays).toBe(30);
  });
});

describe('the program lists', () => {
  it.each([
    [['a'], '  Slack  ', ['a', 'Slack']],
    [['a'], 'a', ['a', 'a']],
    [[], 'two words', ['two words']],
    [['a'], '', null],
    [['a'], ' \t ', null],
  ])('%j plus %j', (list, typed, expected) => {
    expect(addProgram(list, typed)).toEqual(expected);
  });

  it.each([
    [['a', 'b'], 'a', ['b']],
    [['a', 'b', 'a'], 'a', ['b']],
    [['a'], 'c', ['a']],
  ])('%j without %j', (list, name, expected) => {
    expect(removeProgram(list, name)).toEqual(expected);
  });
});

describe('what the program lists can do in the session', () => {
  it.each([
    // session, the back end knows the window in front, the list applies, it speaks of app ids
    ['x11', true, true, false],
    ['x11', undefined, true, false],
    // The simulated desktop says nothing either way.
    ['', false, true, false],
    ['', undefined, true, false],
    [undefined, undefined, true, false],
    // sway and other wlroots compositors name the active window's app id.
    ['wayland', true, true, true],
    ['wayland', false, false, false],
    // An older back end on Wayland said nothing: its list never applied.
    ['wayland', undefined, false, false],
  ] as const)('%j, window in front known: %j', (session, knows, applies, appIds) => {
    const detail = ctrlShiftVDetail(session, knows);
    expect(detail.includes('always sends Ctrl+V')).toBe(!applies);
    expect(detail.includes('Terminals are known already')).toBe(applies);
    expect(detail.includes('app id')).toBe(appIds);
    expect(detail.includes('X11 session')).toBe(false);
  });

  it.each([
    ['x11', false],
    ['', false],
    [undefined, false],
    ['wayland', true],
  ])('excluded apps on %j', (session, wayland) => {
    expect(excludedAppsDetail(session).includes('can’t apply here')).toBe(wayland);
  });

  it.each([
    [true, false],
    [undefined, false],
    [false, true],
  ])('start at login where autostart entries run: %j', (autostart, needsLine) => {
    expect(startAtLoginDetail(autostart).includes('add this line')).toBe(needsLine);
    expect(startAtLoginDetail(autostart).includes('quietly in the tray')).toBe(!needsLine);
  });
});

describe('labels', () => {
  it.each([
    ['windows', 'Start with Windows'],
    ['linux', 'Start at login'],
    ['', 'Start at login'],
  ])('start-up switch on %j', (platform, label) => {
    expect(startAtLoginLabel(platform)).toBe(label);
  });

  it.each([
    [0, 'Removed 0 clips'],
    [1, 'Removed 1 clip'],
    [2, 'Removed 2 clips'],
    [1234, 'Removed 1,234 clips'],
  ])('%i removed', (n, text) => {
    expect(removedText(n)).toBe(text);
  });
});

describe('the passphrase dialog', () => {
  it.each<[PassphraseMode, string, string, boolean, boolean, boolean]>([
    // mode, first, second, busy, mismatch line, main button
    ['enable', '', '', false, false, false],
    ['enable', 'correct horse', '', false, false, false],
    ['enable', 'correct horse', 'correct hors', false, true, false],
    ['enable', 'correct horse', 'correct horsE', false, true, false],
    ['enable', 'correct horse', 'correct horse', false, false, true],
    ['enable', 'correct horse', 'correct horse', true, false, false],
    ['enable', '', 'x', false, true, false],
    // the length rule is the back end's
    ['enable', 'short', 'short', false, false, true],
    ['change', 'old one', '', false, false, false],
    ['change', 'old one', 'new one', false, false, true],
    ['change', '', 'new one', false, false, false],
    ['change', 'old one', 'new one', true, false, false],
    ['disable', 'secret', '', false, false, true],
    ['disable', '', '', false, false, false],
    ['disable', 'secret', '', true, false, false],
  ])('%s %j %j busy %s', (mode, first, second, busy, mismatch, enabled) => {
    expect(showsMismatch(mode, first, second)).toBe(mismatch);
    expect(canRun(mode, first, second, busy)).toBe(enabled);
  });

  it('asks for the new passphrase once when changing', () => {
    expect(PASSPHRASE_DIALOGS.change.second).toEqual({ placeholder: 'New passphrase', name: 'New passphrase' });
    expect(PASSPHRASE_DIALOGS.disable.second).toBeNull();
  });
});

describe('swayBinding', () => {
  it.each([
    ['Ctrl+Alt+V', 'bindsym Ctrl+Alt+v exec fennimar --quick'],
    ['Ctrl+`', 'bindsym Ctrl+grave exec fennimar --quick'],
    ['Super+Shift+F2', 'bindsym Mod4+Shift+F2 exec fennimar --quick'],
    ['Alt+Space', 'bindsym Alt+space exec fennimar --quick'],
    ['Ctrl++', 'bindsym Ctrl+plus exec fennimar --quick'],
  ])('%s gives %s', (shortcut, line) => {
    expect(swayBinding(shortcut)).toBe(line);
  });
});

describe('recognition languages', () => {
  it.each<[string[], string, boolean, string[]]>([
    [['eng'], 'deu', true, ['eng', 'deu']],
    [['eng', 'deu'], 'eng', false, ['deu']],
    [['eng'], 'eng', true, ['eng']],
    // The last language stays: recognition always has one.
    [['eng'], 'eng', false, ['eng']],
  ])('%j with %s switched %s gives %j', (languages, pack, on, expected) => {
    expect(toggleLanguage(languages, pack, on)).toEqual(expected);
  });

  it.each([
    ['eng', 'English'],
    ['deu', 'German'],
    ['chi_sim', 'Chinese (chi_sim)'],
    ['zzzz', 'zzzz'],
  ])('%s reads as %s', (pack, label) => {
    expect(languageLabel(pack)).toBe(label);
  });
});

describe('importedLine', () => {
  it.each([
    [0, 0, 'The file held no clips'],
    [1, 0, 'Imported 1 clip'],
    [12, 1, 'Imported 12 clips; 1 was here already'],
    [0, 3, 'Imported 0 clips; 3 were here already'],
  ])('%d added and %d merged read %s', (added, merged, line) => {
    expect(importedLine(added, merged)).toBe(line);
  });
});
