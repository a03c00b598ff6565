import { describe, expect, it } from 'vitest';
import {
  KINDS,
  colorFormats,
  contrastInk,
  countLabel,
  formatBytes,
  kindInfo,
  parseColor,
  relativeTime,
  shortcutFromKey,
  shortcutKeys,
  splitHighlights,
  visibleText,
  type KeyLike,
} from './format';

// The test run sets TZ=Europe/Berlin; local dates are built from calendar fields.
const local = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s).getTime();

describe('relativeTime', () => {
  const now = local(2024, 6, 12, 15, 0, 0); // a Wednesday afternoon
  const back = (seconds: number) => now - seconds * 1000;

  it.each([
    ['44 s back is just now', back(44), 'just now'],
    ['44.4 s rounds down to just now', back(44.4), 'just now'],
    ['44.5 s rounds up to a minute', back(44.5), '1 min ago'],
    ['45 s is a minute', back(45), '1 min ago'],
    ['89 s is still a minute', back(89), '1 min ago'],
    ['90 s rounds up to two minutes', back(90), '2 min ago'],
    ['3569 s is 59 minutes', back(3569), '59 min ago'],
    ['3570 s rounds to 60 minutes', back(3570), '60 min ago'],
    ['an hour', back(3600), '1 h ago'],
    ['84600 s rounds to 24 hours', back(84600), '24 h ago'],
    ['23 hours back on the previous day is counted in hours', local(2024, 6, 11, 16, 0), '23 h ago'],
    ['30 hours back on the previous day is yesterday', local(2024, 6, 11, 9, 0), 'yesterday'],
    ['three days back is the weekday', local(2024, 6, 9, 15, 0), 'Sun'],
    ['eight days back this year has no year', local(2024, 6, 4, 15, 0), '4 Jun'],
    ['an earlier year shows its year', local(2023, 12, 25, 10, 0), '25 Dec 2023'],
    ['the future is just now', now + 3_600_000, 'just now'],
  ])('%s', (_name, at, expected) => {
    expect(relativeTime(at, now, 'en-GB')).toBe(expected);
  });

  it.each([
    // Two calendar days back but under 48 hours: not yesterday.
    ['26 hours back two days ago is the weekday', local(2024, 6, 10, 23, 0), local(2024, 6, 12, 1, 0), 'Mon'],
    // Across the spring change of the clocks the day has 23 hours; yesterday follows the calendar.
    ['yesterday across a 23-hour day', local(2024, 3, 30, 0, 30), local(2024, 3, 31, 23, 30), 'yesterday'],
    ['past midnight, minutes stay minutes', local(2024, 6, 11, 23, 50), local(2024, 6, 12, 0, 10), '20 min ago'],
    ['a date six days and 23 hours back is the weekday', local(2024, 1, 1, 1, 0), local(2024, 1, 8, 0, 0), 'Mon'],
    ['seven days back is the date', local(2024, 1, 1, 0, 0), local(2024, 1, 8, 0, 0), '1 Jan'],
    ['the date of last year seen in January', local(2023, 12, 31, 12, 0), local(2024, 1, 10, 12, 0), '31 Dec 2023'],
  ])('%s', (_name, at, now2, expected) => {
    expect(relativeTime(at, now2, 'en-GB')).toBe(expected);
  });
});

describe('formatBytes', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [10239, '10.0 KB'],
    [10240, '10 KB'],
    [1048575, '1024 KB'],
    [1048576, '1.0 MB'],
    [5 * 1024 ** 2, '5.0 MB'],
    [1024 ** 3 - 1, '1024.0 MB'],
    [1024 ** 3, '1.0 GB'],
    [1.5 * 1024 ** 3, '1.5 GB'],
  ])('%i bytes read %s', (n, expected) => {
    expect(formatBytes(n)).toBe(expected);
  });
});

describe('countLabel', () => {
  it.each([
    [1, 'clip', undefined, '1 clip'],
    [0, 'clip', undefined, '0 clips'],
    [2, 'clip', undefined, '2 clips'],
    [1234, 'clip', undefined, '1,234 clips'],
    [3, 'copy', 'copies', '3 copies'],
    [1, 'copy', 'copies', '1 copy'],
  ])('%i %s', (n, word, plural, expected) => {
    expect(countLabel(n, word, plural, 'en')).toBe(expected);
  });
});

describe('parseColor', () => {
  it.each([
    ['#FFF', { r: 255, g: 255, b: 255, a: 1 }],
    ['#0f08', { r: 0, g: 255, b: 0, a: 0.53 }],
    ['#ffe45c', { r: 255, g: 228, b: 92, a: 1 }],
    ['#FF000080', { r: 255, g: 0, b: 0, a: 0.5 }],
    ['  #ABCDEF  ', { r: 171, g: 205, b: 239, a: 1 }],
    ['rgb(300, 0, 0)', { r: 255, g: 0, b: 0, a: 1 }],
    ['rgb(1,2,3)', { r: 1, g: 2, b: 3, a: 1 }],
    ['RGBA(10 , 20 ,30, 0.25)', { r: 10, g: 20, b: 30, a: 0.25 }],
    ['rgba(10, 20, 30)', { r: 10, g: 20, b: 30, a: 1 }],
    ['rgb(10, 20, 30, 7)', { r: 10, g: 20, b: 30, a: 1 }],
    ['hsl(200, 50%, 40%)', { r: 51, g: 119, b: 153, a: 1 }],
    ['hsl(200deg, 50%, 40%)', { r: 51, g: 119, b: 153, a: 1 }],
    ['hsl(360, 50%, 50%)', { r: 191, g: 64, b: 64, a: 1 }],
    ['hsl(0, 50%, 50%)', { r: 191, g: 64, b: 64, a: 1 }],
    ['hsl(120, 900%, 999%)', { r: 255, g: 255, b: 255, a: 1 }],
    ['hsla(0, 100%, 50%, 0.5)', { r: 255, g: 0, b: 0, a: 0.5 }],
  ])('%s is a colour', (text, expected) => {
    expect(parseColor(text)).toEqual(expected);
  });

  it.each([
    'red',
    '',
    '#12',
    '#12345',
    '#1234567',
    '#ggg',
    'ffffff',
    'rgb(10%, 0, 0)',
    'rgb(1 2 3)',
    'rgb(-1, 0, 0)',
    'rgb(1000, 0, 0)',
    'rgb(1, 2, 3, .)',
    'rgb(1, 2)',
    'hsl(200, 50, 40)',
    'hsl(200, 50%, 40%',
    'hsl(-20, 50%, 40%)',
  ])('%j is no colour', (text) => {
    expect(parseColor(text)).toBeNull();
  });
});

describe('colorFormats', () => {
  it.each([
    ['#ffe45c', ['#FFE45C', 'rgb(255, 228, 92)', 'hsl(50, 100%, 68%)']],
    ['#FF000080', ['#FF000080', 'rgba(255, 0, 0, 0.5)', 'hsla(0, 100%, 50%, 0.5)']],
    ['hsl(200, 50%, 40%)', ['#337799', 'rgb(51, 119, 153)', 'hsl(200, 50%, 40%)']],
    // The alpha does not survive the round trip exactly: 0x88 → 0.53 → 0x87.
    ['#0f08', ['#00FF0087', 'rgba(0, 255, 0, 0.53)', 'hsla(120, 100%, 50%, 0.53)']],
    ['#808080', ['#808080', 'rgb(128, 128, 128)', 'hsl(0, 0%, 50%)']],
    ['#ff00ff', ['#FF00FF', 'rgb(255, 0, 255)', 'hsl(300, 100%, 50%)']],
    ['#000', ['#000000', 'rgb(0, 0, 0)', 'hsl(0, 0%, 0%)']],
    ['rgba(0, 0, 0, 0.0000001)', ['#00000000', 'rgba(0, 0, 0, 0.0000001)', 'hsla(0, 0%, 0%, 0.0000001)']],
  ])('%s', (text, expected) => {
    const rows = colorFormats(parseColor(text)!);
    expect(rows.map((r) => r.label)).toEqual(['HEX', 'RGB', 'HSL']);
    expect(rows.map((r) => r.value)).toEqual(expected);
  });
});

describe('contrastInk', () => {
  it.each([
    ['#999999', '#FFFFFF'], // exactly 0.6 counts as dark
    ['#A0A0A0', '#18181B'],
    ['#ffe45c', '#18181B'],
    ['#000000', '#FFFFFF'],
    ['#00ff00', '#18181B'],
    ['#0000ff', '#FFFFFF'],
    ['#ffffff00', '#18181B'], // alpha plays no part
  ])('%s takes %s', (text, ink) => {
    expect(contrastInk(parseColor(text)!)).toBe(ink);
  });
});

describe('shortcutFromKey', () => {
  const key = (code: string, mods: string, typed = ''): KeyLike & { key: string } => ({
    code,
    key: typed,
    ctrlKey: mods.includes('c'),
    altKey: mods.includes('a'),
    shiftKey: mods.includes('s'),
    metaKey: mods.includes('m'),
  });

  it.each([
    ['Shift+A', key('KeyA', 's'), null],
    ['A alone', key('KeyA', ''), null],
    ['Ctrl alone', key('ControlLeft', 'c'), null],
    ['Ctrl+Numpad1', key('Numpad1', 'c'), null],
    ['Ctrl+ArrowUp', key('ArrowUp', 'c'), null],
    ['Ctrl+Enter', key('Enter', 'c'), null],
    ['Ctrl+Slash', key('Slash', 'c'), null],
    ['Shift+F5', key('F5', 's'), null],
    ['Ctrl+Shift+V', key('KeyV', 'cs'), 'Ctrl+Shift+V'],
    ['Ctrl+Alt+Super+F12', key('F12', 'cam'), 'Ctrl+Alt+Super+F12'],
    ['all four modifiers in their fixed order', key('KeyK', 'msac'), 'Ctrl+Alt+Shift+Super+K'],
    ['the key in the place of Z on a German layout', key('KeyZ', 'c', 'y'), 'Ctrl+Z'],
    ['a digit with Shift typing a symbol', key('Digit5', 'cs', '%'), 'Ctrl+Shift+5'],
    ['the back-quote key', key('Backquote', 'c'), 'Ctrl+`'],
    ['the space bar', key('Space', 'a'), 'Alt+Space'],
    ['the full stop', key('Period', 'm'), 'Super+.'],
    ['the comma', key('Comma', 'c'), 'Ctrl+,'],
    ['F24', key('F24', 'c'), 'Ctrl+F24'],
  ])('%s', (_name, event, expected) => {
    expect(shortcutFromKey(event)).toBe(expected);
  });
});

describe('shortcutKeys', () => {
  it.each([
    ['Ctrl+Alt+V', ['Ctrl', 'Alt', 'V']],
    ['CommandOrControl+Shift+V', ['Ctrl', 'Shift', 'V']],
    ['Ctrl+`', ['Ctrl', '`']],
    ['F9', ['F9']],
    ['', []],
  ])('%j', (accel, caps) => {
    expect(shortcutKeys(accel)).toEqual(caps);
  });
});

describe('splitHighlights', () => {
  const plain = (text: string) => ({ text, hit: false });
  const hit = (text: string) => ({ text, hit: true });

  it.each([
    ['a, marked b, c', 'a\u0001b\u0002c', [plain('a'), hit('b'), plain('c')]],
    ['only the markers', '\u0001\u0002', []],
    ['an empty text', '', []],
    ['no markers', 'plain words', [plain('plain words')]],
    ['a match at the start', '\u0001foo\u0002 bar', [hit('foo'), plain(' bar')]],
    ['an unclosed match', 'x\u0001y', [plain('x'), hit('y')]],
    ['two matches side by side', '\u0001a\u0002\u0001b\u0002', [hit('a'), hit('b')]],
    ['characters outside the basic plane', '😀\u0001é😀\u0002', [plain('😀'), hit('é😀')]],
  ])('%s', (_name, text, pieces) => {
    expect(splitHighlights(text)).toEqual(pieces);
  });
});

describe('kinds', () => {
  it('lists the kinds in the order of the kind list', () => {
    expect(KINDS.map((k) => k.kind)).toEqual(['link', 'image', 'code', 'color', 'email', 'number', 'path', 'files', 'text']);
  });

  it.each([
    ['color', 'Colour', 'Colours', 'palette'],
    ['path', 'File path', 'File paths', 'folder-open'],
    ['text', 'Text', 'Text', 'file-text'],
    ['snippet', 'Text', 'Text', 'file-text'],
    [undefined, 'Text', 'Text', 'file-text'],
  ])('kindInfo(%j)', (kind, label, plural, icon) => {
    expect(kindInfo(kind)).toMatchObject({ label, plural, icon });
  });
});

describe('visibleText', () => {
  it.each([
    ['plain text stays', 'caf\u00e9 \u65e5\u672c', 'caf\u00e9 \u65e5\u672c'],
    ['line feeds and tabs stay', 'a\tb\nc', 'a\tb\nc'],
    ['an escape sequence', 'x\u001b[2J', 'x\u241b[2J'],
    ['search markers', '\u0001fake\u0002', '\u2401fake\u2402'],
    ['a right-to-left override', 'invoice\u202egnp.exe', 'invoice\u27e8U+202E\u27e9gnp.exe'],
    ['a C1 control and DEL', '\u009b\u007f', '\u27e8U+009B\u27e9\u2421'],
    ['emoji with joiners stay', '\u{1F469}\u200d\u{1F4BB}', '\u{1F469}\u200d\u{1F4BB}'],
  ])('%s', (_name, text, shown) => {
    expect(visibleText(text)).toBe(shown);
  });
});
