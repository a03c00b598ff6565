// The history view's rules that need no page: the query, titles and counts, selection, the key
// table, link hosts and source names. No Preact here, so each rule is checked against a table.
import { formatBytes, kindInfo, linesLabel, relativeTime, type ClipKind } from '../../lib/format';
import type { ClipRow, Folder, Query } from '../../lib/types';

/** What the sidebar chose for the history. */
export type Filter = 'all' | 'pinned' | 'today' | { kind: ClipKind } | { folder: number };

/** A filter's identity: two filters are the same when their JSON texts are. */
export function filterKey(filter: Filter): string {
  return JSON.stringify(filter);
}

export const PAGE_SIZE = 200;

/** No row of the list is lower than this (a line of text and one of details inside its padding). */
const ROW_HEIGHT_AT_LEAST = 40;
/** The first frame's rows at most, and when the window's height is not known yet. */
const FIRST_ROWS_AT_MOST = 30;

/**
 * Rows in the window's first frame, for a window `height` pixels high: enough to fill it, as
 * each row costs its share of the time until the window can be shown.
 */
export function firstRowCount(height: number): number {
  if (!(height > 0)) return FIRST_ROWS_AT_MOST;
  return Math.min(FIRST_ROWS_AT_MOST, Math.ceil(height / ROW_HEIGHT_AT_LEAST) + 1);
}

/**
 * How many of a new list's rows the next frame draws, of `rows`, where `drawnBefore` rows were on
 * the page: all of them, unless that would make more than a screenful of rows anew at once (the
 * whole list back after a narrow search): then as many as were drawn, at least a screenful, and
 * the rest a frame later, so that the rows in view do not wait for the ones below them.
 */
export function rowsThisFrame(drawnBefore: number, rows: number, height: number): number {
  const first = firstRowCount(height);
  return rows - drawnBefore > first ? Math.max(drawnBefore, first) : rows;
}

/** The time-range chips, in order; `days` null is no limit. */
export const TIME_RANGES: readonly { label: string; days: number | null }[] = [
  { label: 'Any time', days: null },
  { label: 'Today', days: 1 },
  { label: '3 days', days: 3 },
  { label: 'This week', days: 7 },
  { label: '30 days', days: 30 },
];

/** The time range a fresh view starts with. */
export function initialDays(filter: Filter): number | null {
  return filter === 'today' ? 1 : null;
}

export interface ViewState {
  text: string;
  days: number | null;
  pageSize: number;
}

/** The list request for the view's state: the search text exactly as typed, never trimmed. */
export function buildQuery(filter: Filter, state: ViewState): Query {
  return {
    text: state.text,
    sinceDays: state.days,
    limit: state.pageSize,
    kind: typeof filter === 'object' && 'kind' in filter ? filter.kind : null,
    folder: typeof filter === 'object' && 'folder' in filter ? filter.folder : null,
    pinned: filter === 'pinned',
  };
}

export function titleOf(filter: Filter, folders: readonly Folder[] | undefined): string {
  if (filter === 'all') return 'Everything you’ve copied';
  if (filter === 'pinned') return 'Pinned';
  if (filter === 'today') return 'Copied today';
  if ('kind' in filter) return kindInfo(filter.kind).plural;
  return folders?.find((f) => f.id === filter.folder)?.name ?? 'Folder';
}

/** "12 clips", or "200 clips+" when the list filled the page. */
export function countText(rows: number, pageSize: number, locale?: string | string[]): string {
  const text = `${rows.toLocaleString(locale)} ${rows === 1 ? 'clip' : 'clips'}`;
  return rows >= pageSize ? `${text}+` : text;
}

export interface EmptyText {
  headline: string;
  text: string;
  /** Whether the quick-paste tip follows. */
  tip: boolean;
}

export function emptyText(filter: Filter, searchText: string): EmptyText {
  if (searchText !== '') {
    return {
      headline: 'Nothing matches',
      text: 'Try fewer words or a longer time range. Searches match the start of words, so “inv” finds “invoice”.',
      tip: false,
    };
  }
  if (filter === 'pinned') {
    return {
      headline: 'No pins yet',
      text: 'Pin clips you keep coming back to (select one and press P). Pinned clips are never cleared.',
      tip: true,
    };
  }
  return {
    headline: 'Nothing here yet',
    text: 'Copy something anywhere, it shows up here. Fennimar keeps text, links, code and pictures on this computer only.',
    tip: true,
  };
}

// ---------------------------------------------------------------------------------------------
// Selection

/** Index of the selected clip: the chosen one while it is in the list, else the first; -1 when
 * the list is empty. The chosen id is kept, so the clip is selected again if it comes back. */
export function selectedIndex(rows: readonly ClipRow[], selectedId: number | null): number {
  if (rows.length === 0) return -1;
  const i = selectedId === null ? -1 : rows.findIndex((r) => r.id === selectedId);
  return i < 0 ? 0 : i;
}

/** The id to select after moving by `delta` rows, staying within the list; null for none. */
export function movedSelection(rows: readonly ClipRow[], selectedId: number | null, delta: number): number | null {
  const i = selectedIndex(rows, selectedId);
  if (i < 0) return null;
  return rows[Math.max(0, Math.min(rows.length - 1, i + delta))].id;
}

/** The id to select once the row at `index` is deleted: the next, else the previous, else none. */
export function selectionAfterDelete(rows: readonly ClipRow[], index: number): number | null {
  return (rows[index + 1] ?? rows[index - 1])?.id ?? null;
}

// ---------------------------------------------------------------------------------------------
// Rows

/** A row's identity in the list, for the renderer: its clip's id, or its place. */
export type RowKey = number | string;

/**
 * The rows' identities for the renderer. A row is its clip's (`id`), so that one arriving plays
 * its entrance and the others stay as they are; while searching, rows are kept by their place
 * (`place`), as each key typed can replace them all. A place keeps the identity the row there
 * had before, so that turning from one to the other rewrites the rows on show rather than
 * making them all anew: a first letter whose rows are the clips on show, or a cleared search
 * back to the list it started from, then costs what a row's new text costs.
 */
export function rowKeys(previous: readonly RowKey[], rows: readonly ClipRow[], by: 'id' | 'place'): RowKey[] {
  if (by === 'id') return rows.map((r) => r.id);
  return rows.map((_, n) => (n < previous.length ? previous[n] : `place ${n}`));
}

// ---------------------------------------------------------------------------------------------
// Keys

export interface KeyPress {
  key: string;
  /** The physical key, for digits typed with Shift on layouts that shift the digit row. */
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export interface KeyContext {
  /** The press comes from a text field or text area. */
  inField: boolean;
  /** The press comes from the view's search field. */
  inSearch: boolean;
  /** A clip is selected (the list is not empty). */
  hasSelection: boolean;
  /** The press comes from a button or link, which Enter already works. */
  onButton?: boolean;
  /** Text is selected in a field or on the page (Ctrl+C copies that instead of the clip). */
  textSelected?: boolean;
}

export type KeyAction =
  | { type: 'focus-search' }
  | { type: 'escape' }
  | { type: 'move'; delta: 1 | -1 }
  | { type: 'copy-nth'; index: number }
  | { type: 'copy-selected'; plain: boolean }
  | { type: 'toggle-pin' }
  | { type: 'delete' };

/** Which digit 1 to 9 a press names, by character or by the digit row's key. */
function digitOf(press: KeyPress): number | null {
  if (/^[1-9]$/.test(press.key)) return Number(press.key);
  const m = /^Digit([1-9])$/.exec(press.code ?? '');
  return m ? Number(m[1]) : null;
}

/** The first rule of the key table that applies, or null. The Windows key counts as Ctrl. */
export function matchKey(press: KeyPress, ctx: KeyContext): KeyAction | null {
  const ctrl = press.ctrlKey || press.metaKey;
  const { key } = press;
  if (key === '/' && !ctx.inField) return { type: 'focus-search' };
  if (ctrl && (key === 'f' || key === 'F')) return { type: 'focus-search' };
  if (key === 'Escape' && ctx.inField) return { type: 'escape' };
  if (key === 'ArrowDown') return { type: 'move', delta: 1 };
  if (key === 'ArrowUp') return { type: 'move', delta: -1 };
  const digit = ctrl ? digitOf(press) : null;
  if (digit !== null) return { type: 'copy-nth', index: digit - 1 };
  // Ctrl+C copies the selected clip, as the Copy action does, unless text is selected.
  if (ctrl && !press.altKey && !press.shiftKey && (key === 'c' || key === 'C' || press.code === 'KeyC') && ctx.hasSelection && !ctx.textSelected) {
    return { type: 'copy-selected', plain: false };
  }
  if (key === 'Enter' && ctx.hasSelection && (!ctx.inField || ctx.inSearch) && !ctx.onButton)
    return { type: 'copy-selected', plain: press.altKey === true };
  if ((key === 'p' || key === 'P') && ctx.hasSelection && !ctx.inField && !ctrl) return { type: 'toggle-pin' };
  if ((key === 'Delete' || key === 'Backspace') && ctx.hasSelection && !ctx.inField) return { type: 'delete' };
  return null;
}

// ---------------------------------------------------------------------------------------------
// Texts of a clip

/** The host of a link, with its port and without a leading "www."; the text itself when it
 * cannot be read as a URL. */
export function hostOf(text: string): string {
  const url = /^https?:\/\//i.test(text) ? text : `https://${text}`;
  try {
    const { host } = new URL(url);
    if (!host) return text;
    return host.replace(/^www\./i, '');
  } catch {
    return text;
  }
}

/** A source program's name without a final ".exe" in any letter case. */
export function sourceName(source: string): string {
  return source.replace(/\.exe$/i, '');
}

/** A row counts as fresh while it was created less than 4 s before the view's clock. */
export function isFresh(createdAt: number, now: number): boolean {
  return now - createdAt < 4000;
}

/** The small line under the preview's kind label. */
export function previewLine(row: ClipRow, now: number): string {
  let line = relativeTime(row.createdAt, now);
  if (row.source) line += ` from ${sourceName(row.source)}`;
  line += ' · ';
  if (row.kind === 'image') line += `${row.width ?? 0}×${row.height ?? 0}, `;
  line += formatBytes(row.bytes);
  if (row.lines > 1 || row.kind === 'files') line += ` · ${linesLabel(row)}`;
  if (row.uses !== 0) line += ` · used ${row.uses}×`;
  return line;
}

/** The plain parts of a row's meta line after its time (the folder is drawn apart, in colour). */
export function metaParts(row: ClipRow): string[] {
  const parts: string[] = [];
  if (row.source) parts.push(`· ${sourceName(row.source)}`);
  if (row.lines > 1) parts.push(`· ${linesLabel(row)}`);
  if (row.uses > 0) parts.push(`· used ${row.uses}×`);
  return parts;
}

/** A new snippet's name: the body's first line cut to its first 40 characters. */
export function snippetName(body: string): string {
  const first = body.split('\n', 1)[0];
  return Array.from(first).slice(0, 40).join('');
}

