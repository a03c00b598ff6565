// Formatters and small pure helpers shared by every view. Nothing here touches the DOM or Preact,
// so each function can be checked against a table of cases.

export type ClipKind = 'text' | 'link' | 'email' | 'color' | 'number' | 'code' | 'path' | 'image' | 'files';

export interface KindInfo {
  kind: ClipKind;
  label: string;
  plural: string;
  /** Name of the icon in the Lucide set. */
  icon: string;
}

/** The kinds in the order of the main window's kind list. */
export const KINDS: readonly KindInfo[] = [
  { kind: 'link', label: 'Link', plural: 'Links', icon: 'link-2' },
  { kind: 'image', label: 'Picture', plural: 'Pictures', icon: 'image' },
  { kind: 'code', label: 'Code', plural: 'Code', icon: 'code-xml' },
  { kind: 'color', label: 'Colour', plural: 'Colours', icon: 'palette' },
  { kind: 'email', label: 'Email', plural: 'Emails', icon: 'mail' },
  { kind: 'number', label: 'Number', plural: 'Numbers', icon: 'hash' },
  { kind: 'path', label: 'File path', plural: 'File paths', icon: 'folder-open' },
  { kind: 'files', label: 'Files', plural: 'Copied files', icon: 'files' },
  { kind: 'text', label: 'Text', plural: 'Text', icon: 'file-text' },
];

/** "3 lines", or for copied files (one path a line) how many: "1 file", "3 files". */
export function linesLabel(clip: { kind: string; lines: number }): string {
  if (clip.kind === 'files') return clip.lines === 1 ? '1 file' : `${clip.lines} files`;
  return `${clip.lines} lines`;
}

/** The row of a kind; anything unknown reads as text, so a newer back end never breaks a list. */
export function kindInfo(kind: string | null | undefined): KindInfo {
  return KINDS.find((k) => k.kind === kind) ?? KINDS[KINDS.length - 1];
}

// ---------------------------------------------------------------------------------------------
// Times, sizes and counts

const SECOND = 1000;

function sameLocalDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** How long ago `at` was, seen from `now` (both in milliseconds since the epoch). */
export function relativeTime(at: number, now: number, locale?: string | string[]): string {
  let s = Math.round((now - at) / SECOND);
  if (s < 0) s = 0;
  if (s < 45) return 'just now';
  if (s < 3600) return `${Math.round(s / 60)} min ago`;
  if (s < 86400) return `${Math.round(s / 3600)} h ago`;
  const then = new Date(at);
  const today = new Date(now);
  // Built from the calendar fields, so a day of 23 or 25 hours still gives the right yesterday.
  const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
  if (sameLocalDay(then, yesterday)) return 'yesterday';
  if (s < 604800) return then.toLocaleDateString(locale, { weekday: 'short' });
  return then.toLocaleDateString(locale, {
    day: 'numeric',
    month: 'short',
    year: then.getFullYear() === today.getFullYear() ? undefined : 'numeric',
  });
}

/** A byte count with a binary unit: "512 B", "1.0 KB", "10 KB", "5.0 MB", "1.2 GB". */
export function formatBytes(n: number): string {
  const KB = 1024;
  const MB = KB * 1024;
  const GB = MB * 1024;
  if (n < KB) return `${n} B`;
  if (n < MB) return `${(n / KB).toFixed(n < 10 * KB ? 1 : 0)} KB`;
  if (n < GB) return `${(n / MB).toFixed(1)} MB`;
  return `${(n / GB).toFixed(1)} GB`;
}

/** "1 clip", "0 clips", "1,234 clips": the number in the locale's format and the right word. */
export function countLabel(n: number, word: string, pluralWord = `${word}s`, locale?: string | string[]): string {
  return `${n.toLocaleString(locale)} ${n === 1 ? word : pluralWord}`;
}

// ---------------------------------------------------------------------------------------------
// Colours

export interface Color {
  r: number;
  g: number;
  b: number;
  /** Opacity from 0 to 1. */
  a: number;
}

export interface ColorRow {
  label: 'HEX' | 'RGB' | 'HSL';
  value: string;
}

const HEX_COLOR = /^#([0-9a-f]{3}|[0-9a-f]{4}|[0-9a-f]{6}|[0-9a-f]{8})$/;
const RGB_COLOR = /^rgba?\((\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})(?:\s*,\s*([\d.]+))?\)$/;
const HSL_COLOR = /^hsla?\((\d{1,3})(?:deg)?\s*,\s*(\d{1,3})%\s*,\s*(\d{1,3})%(?:\s*,\s*([\d.]+))?\)$/;

/** The alpha member of rgb() and hsl(); a run of points that is no number makes no colour. */
function parseAlpha(text: string | undefined): number | null {
  if (text === undefined) return 1;
  const a = parseFloat(text);
  return Number.isNaN(a) ? null : Math.min(a, 1);
}

function hslChannel(n: number, hue: number, s: number, l: number): number {
  const k = (n + hue / 30) % 12;
  return Math.round(255 * (l - s * Math.min(l, 1 - l) * Math.max(-1, Math.min(k - 3, 9 - k, 1))));
}

/** Reads a colour written as hex, rgb()/rgba() or hsl()/hsla(); anything else is no colour. */
export function parseColor(text: string): Color | null {
  const t = text.trim().toLowerCase();

  let m = HEX_COLOR.exec(t);
  if (m) {
    let digits = m[1];
    if (digits.length <= 4) digits = [...digits].map((d) => d + d).join('');
    const pair = (i: number) => parseInt(digits.slice(i * 2, i * 2 + 2), 16);
    const a = digits.length === 8 ? Math.round((pair(3) / 255) * 100) / 100 : 1;
    return { r: pair(0), g: pair(1), b: pair(2), a };
  }

  m = RGB_COLOR.exec(t);
  if (m) {
    const a = parseAlpha(m[4]);
    if (a === null) return null;
    const channel = (v: string) => Math.min(parseInt(v, 10), 255);
    return { r: channel(m[1]), g: channel(m[2]), b: channel(m[3]), a };
  }

  m = HSL_COLOR.exec(t);
  if (m) {
    const a = parseAlpha(m[4]);
    if (a === null) return null;
    const hue = parseInt(m[1], 10) % 360;
    const s = Math.min(parseInt(m[2], 10), 100) / 100;
    const l = Math.min(parseInt(m[3], 10), 100) / 100;
    return { r: hslChannel(0, hue, s, l), g: hslChannel(8, hue, s, l), b: hslChannel(4, hue, s, l), a };
  }

  return null;
}

function hex2(v: number): string {
  return v.toString(16).padStart(2, '0');
}

/** A decimal without exponent notation, for alpha values such as 0.0000001. */
function plainNumber(v: number): string {
  const s = String(v);
  return s.includes('e') ? v.toFixed(20).replace(/\.?0+$/, '') : s;
}

/** The HEX, RGB and HSL rows of a colour, in that order. */
export function colorFormats(c: Color): ColorRow[] {
  const translucent = c.a < 1;
  const alpha = plainNumber(c.a);

  const hex = `#${hex2(c.r)}${hex2(c.g)}${hex2(c.b)}${translucent ? hex2(Math.round(c.a * 255)) : ''}`.toUpperCase();
  const rgb = translucent ? `rgba(${c.r}, ${c.g}, ${c.b}, ${alpha})` : `rgb(${c.r}, ${c.g}, ${c.b})`;

  const R = c.r / 255;
  const G = c.g / 255;
  const B = c.b / 255;
  const max = Math.max(R, G, B);
  const min = Math.min(R, G, B);
  const L = (max + min) / 2;
  let H = 0;
  let S = 0;
  if (max !== min) {
    const d = max - min;
    S = L > 0.5 ? d / (2 - max - min) : d / (max + min);
    if (max === R) H = (G - B) / d + (G < B ? 6 : 0);
    else if (max === G) H = (B - R) / d + 2;
    else H = (R - G) / d + 4;
    H *= 60;
  }
  const hslBody = `${Math.round(H)}, ${Math.round(S * 100)}%, ${Math.round(L * 100)}%`;
  const hsl = translucent ? `hsla(${hslBody}, ${alpha})` : `hsl(${hslBody})`;

  return [
    { label: 'HEX', value: hex },
    { label: 'RGB', value: rgb },
    { label: 'HSL', value: hsl },
  ];
}

/** The ink that reads on a colour: dark on light colours, white otherwise. */
export function contrastInk(c: Color): '#18181B' | '#FFFFFF' {
  // Weights scaled to whole numbers so that the boundary (0.6 exactly, as for #999999) is exact.
  const weighted = 2126 * c.r + 7152 * c.g + 722 * c.b;
  return weighted > 0.6 * 255 * 10000 ? '#18181B' : '#FFFFFF';
}

// ---------------------------------------------------------------------------------------------
// Shortcuts

/** The parts of a key event that shortcut capture reads. */
export interface KeyLike {
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const NAMED_CODES: Record<string, string> = { Space: 'Space', Backquote: '`', Period: '.', Comma: ',' };

/** The key of a physical key position, whatever the keyboard layout types there. */
function keyFromCode(code: string): string | null {
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1];
  m = /^Digit([0-9])$/.exec(code);
  if (m) return m[1];
  if (/^F[1-9][0-9]?$/.test(code)) return code;
  return NAMED_CODES[code] ?? null;
}

/** A shortcut text such as "Ctrl+Alt+V" from a key press, or null when it makes no shortcut. */
export function shortcutFromKey(event: KeyLike): string | null {
  const mods: string[] = [];
  if (event.ctrlKey) mods.push('Ctrl');
  if (event.altKey) mods.push('Alt');
  if (event.shiftKey) mods.push('Shift');
  if (event.metaKey) mods.push('Super');
  const key = keyFromCode(event.code);
  if (key === null || mods.length === 0) return null;
  if (mods.length === 1 && mods[0] === 'Shift') return null;
  return [...mods, key].join('+');
}

/** The key caps of a shortcut text. */
export function shortcutKeys(accel: string): string[] {
  return accel
    .split('+')
    .filter((part) => part !== '')
    .map((part) => (part === 'CommandOrControl' ? 'Ctrl' : part));
}

// ---------------------------------------------------------------------------------------------
// Search highlights

export interface HighlightPiece {
  text: string;
  hit: boolean;
}

const HIT_START = '\u0001';
const HIT_END = '\u0002';

/** The pieces of a search snippet whose matches the back end wrapped in U+0001 … U+0002. */
export function splitHighlights(text: string): HighlightPiece[] {
  const pieces: HighlightPiece[] = [];
  let current = '';
  let hit = false;
  const close = () => {
    if (current !== '') pieces.push({ text: current, hit });
    current = '';
  };
  for (const ch of text) {
    if (ch === HIT_START || ch === HIT_END) {
      close();
      hit = ch === HIT_START;
    } else {
      current += ch;
    }
  }
  close();
  return pieces;
}

// ---------------------------------------------------------------------------------------------
// Visible text

/** Whether a character is invisible and changes how a line reads, or is a C1 control. */
function isInvisibleFormat(code: number): boolean {
  return (
    (code >= 0x80 && code <= 0x9f) ||
    code === 0x061c ||
    code === 0x200b ||
    code === 0x200e ||
    code === 0x200f ||
    (code >= 0x202a && code <= 0x202e) ||
    (code >= 0x2066 && code <= 0x2069) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x2060 ||
    code === 0xfeff
  );
}

/**
 * A clip's full text as the preview shows it: control characters as their control pictures
 * (line feeds and tabs kept), and bidirectional overrides, zero-width spaces and the like as
 * "⟨U+202E⟩", so that no text reorders itself or hides part of itself. The back end shows rows
 * and excerpts the same way (base/visible_text.hpp); copies and snippets keep the text as it is.
 */
export function visibleText(text: string): string {
  let out = '';
  for (const ch of text) {
    const code = ch.codePointAt(0) ?? 0;
    if (code === 0x0a || code === 0x09) {
      out += ch;
    } else if (code < 0x20) {
      out += String.fromCodePoint(0x2400 + code);
    } else if (code === 0x7f) {
      out += '\u2421';
    } else if (isInvisibleFormat(code)) {
      out += `\u27e8U+${code.toString(16).toUpperCase().padStart(4, '0')}\u27e9`;
    } else {
      out += ch;
    }
  }
  return out;
}
