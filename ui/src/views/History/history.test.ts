import { describe, expect, it } from 'vitest';
import type { ClipRow } from '../../lib/types';
import {
  buildQuery,
  countText,
  emptyText,
  firstRowCount,
  rowsThisFrame,
  hostOf,
  initialDays,
  isFresh,
  matchKey,
  movedSelection,
  previewLine,
  rowKeys,
  selectedIndex,
  selectionAfterDelete,
  snippetName,
  sourceName,
  titleOf,
  type Filter,
  type KeyContext,
  type KeyPress,
  type RowKey,
} from './history';

const row = (id: number, extra: Partial<ClipRow> = {}): ClipRow => ({
  id,
  kind: 'text',
  preview: `clip ${id}`,
  snippet: null,
  source: null,
  createdAt: 0,
  usedAt: 0,
  uses: 0,
  lines: 1,
  pinned: false,
  folderId: null,
  sensitive: false,
  locked: false,
  bytes: 10,
  width: null,
  height: null,
  ...extra,
});

describe('buildQuery', () => {
  const state = { text: '  inv ', days: null, pageSize: 200 };
  it.each<[Filter, object]>([
    ['all', { kind: null, folder: null, pinned: false }],
    ['pinned', { kind: null, folder: null, pinned: true }],
    ['today', { kind: null, folder: null, pinned: false }],
    [{ kind: 'code' }, { kind: 'code', folder: null, pinned: false }],
    [{ folder: 7 }, { kind: null, folder: 7, pinned: false }],
  ])('for %j', (filter, fields) => {
    expect(buildQuery(filter, state)).toEqual({ text: '  inv ', sinceDays: null, limit: 200, ...fields });
  });

  it('carries the time range and the page size', () => {
    expect(buildQuery('today', { text: '', days: 1, pageSize: 400 })).toMatchObject({ sinceDays: 1, limit: 400 });
  });

  it('starts "today" at one day and everything else at no limit', () => {
    expect([initialDays('today'), initialDays('all'), initialDays({ kind: 'link' }), initialDays('pinned')]).toEqual([1, null, null, null]);
  });
});

describe('titles, counts and empty texts', () => {
  const folders = [{ id: 3, name: 'Work', color: '#73c2ff', count: 2 }];
  it.each<[Filter, string]>([
    ['all', 'Everything you’ve copied'],
    ['pinned', 'Pinned'],
    ['today', 'Copied today'],
    [{ kind: 'color' }, 'Colours'],
    [{ kind: 'text' }, 'Text'],
    [{ folder: 3 }, 'Work'],
    [{ folder: 9 }, 'Folder'],
  ])('title of %j is %s', (filter, title) => {
    expect(titleOf(filter, folders)).toBe(title);
  });

  it('names a folder "Folder" until the folders arrive', () => {
    expect(titleOf({ folder: 3 }, undefined)).toBe('Folder');
  });

  it.each([
    [0, 200, '0 clips'],
    [1, 200, '1 clip'],
    [199, 200, '199 clips'],
    [200, 200, '200 clips+'],
    [400, 400, '400 clips+'],
    [1234, 1400, '1,234 clips'],
  ])('%d rows of a page of %d read %s', (rows, page, text) => {
    expect(countText(rows, page, 'en')).toBe(text);
  });

  it.each<[Filter, string, string, boolean]>([
    ['all', 'x', 'Nothing matches', false],
    ['pinned', 'x', 'Nothing matches', false],
    ['pinned', '', 'No pins yet', true],
    ['all', '', 'Nothing here yet', true],
    [{ folder: 1 }, '', 'Nothing here yet', true],
    ['today', ' ', 'Nothing matches', false],
  ])('empty %j searching %j: %s', (filter, text, headline, tip) => {
    expect(emptyText(filter, text)).toMatchObject({ headline, tip });
  });
});

describe('selection', () => {
  const rows = [row(10), row(11), row(12)];
  it.each<[number | null, number]>([
    [null, 0],
    [11, 1],
    [12, 2],
    [99, 0],
  ])('selected id %j is row %d', (id, index) => {
    expect(selectedIndex(rows, id)).toBe(index);
  });

  it('has no selection in an empty list', () => {
    expect(selectedIndex([], 5)).toBe(-1);
    expect(movedSelection([], 5, 1)).toBeNull();
  });

  it.each<[number | null, 1 | -1, number]>([
    [null, 1, 11],
    [null, -1, 10],
    [12, 1, 12],
    [10, -1, 10],
    [11, 1, 12],
    [99, 1, 11],
  ])('moving from %j by %d selects %d, without wrapping', (id, delta, next) => {
    expect(movedSelection(rows, id, delta)).toBe(next);
  });

  it.each<[ClipRow[], number, number | null]>([
    [rows, 0, 11],
    [rows, 1, 12],
    [rows, 2, 11],
    [[row(5)], 0, null],
  ])('deleting row %#: selects the next, else the previous, else none', (list, index, next) => {
    expect(selectionAfterDelete(list, index)).toBe(next);
  });
});

describe('rowKeys', () => {
  const rows = (...ids: number[]) => ids.map((id) => row(id));
  it.each<[string, RowKey[], ClipRow[], 'id' | 'place', RowKey[]]>([
    ['by clip', ['place 0', 7], rows(3, 4), 'id', [3, 4]],
    ['by place, first of all', [], rows(3, 4), 'place', ['place 0', 'place 1']],
    // A first letter after the whole list: the rows on show keep who they are.
    ['by place after the clips', [9, 8, 7], rows(3, 4, 5), 'place', [9, 8, 7]],
    ['by place, fewer rows', [9, 8, 7], rows(3), 'place', [9]],
    ['by place, more rows than before', [9, 8], rows(3, 4, 5), 'place', [9, 8, 'place 2']],
    ['by place after places', ['place 0', 'place 1'], rows(3, 4, 5), 'place', ['place 0', 'place 1', 'place 2']],
    // Back to the list the search started from: every row finds its own again.
    ['by clip after places that were clips', [9, 8, 'place 2'], rows(9, 8, 7), 'id', [9, 8, 7]],
  ])('%s', (_, previous, list, by, keys) => {
    expect(rowKeys(previous, list, by)).toEqual(keys);
  });

  it('never gives two rows the same key, whatever came before', () => {
    let keys: RowKey[] = [];
    const steps: [number, 'id' | 'place'][] = [[3, 'id'], [5, 'place'], [2, 'place'], [6, 'place'], [4, 'id'], [7, 'place']];
    for (const [count, by] of steps) {
      keys = rowKeys(keys, rows(...Array.from({ length: count }, (_, i) => 100 + i)), by);
      expect(new Set(keys).size).toBe(count);
    }
  });
});

describe('matchKey', () => {
  const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
    key,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    ...mods,
  });
  const page: KeyContext = { inField: false, inSearch: false, hasSelection: true };
  const search: KeyContext = { inField: true, inSearch: true, hasSelection: true };
  const other: KeyContext = { inField: true, inSearch: false, hasSelection: true };
  const none: KeyContext = { inField: false, inSearch: false, hasSelection: false };

  it.each<[string, KeyPress, KeyContext, string | null]>([
    ['/ outside a field', press('/'), page, 'focus-search'],
    ['/ in the search field is typed', press('/'), search, null],
    ['Ctrl+F in a field', press('f', { ctrlKey: true }), search, 'focus-search'],
    ['Ctrl+Shift+F', press('F', { ctrlKey: true, shiftKey: true }), page, 'focus-search'],
    ['Windows+F', press('f', { metaKey: true }), page, 'focus-search'],
    ['F alone is nothing', press('f'), page, null],
    ['Escape in a field', press('Escape'), search, 'escape'],
    ['Escape outside a field', press('Escape'), page, null],
    ['Down in the search field', press('ArrowDown'), search, 'move'],
    ['Up with an empty list', press('ArrowUp'), none, 'move'],
    ['Ctrl+1 while typing', press('1', { ctrlKey: true }), search, 'copy-nth'],
    ['Windows+9', press('9', { metaKey: true }), page, 'copy-nth'],
    ['Ctrl+Shift+1 by its key', press('!', { ctrlKey: true, shiftKey: true, code: 'Digit1' }), page, 'copy-nth'],
    ['Ctrl+0 is nothing', press('0', { ctrlKey: true }), page, null],
    ['1 alone is nothing', press('1'), page, null],
    ['Enter outside a field', press('Enter'), page, 'copy-selected'],
    ['Enter in the search field', press('Enter'), search, 'copy-selected'],
    ['Enter in another field', press('Enter'), other, null],
    ['Enter with nothing selected', press('Enter'), none, null],
    ['Enter on a focused button works the button only', press('Enter'), { ...page, onButton: true }, null],
    ['p', press('p'), page, 'toggle-pin'],
    ['Shift+P', press('P', { shiftKey: true }), page, 'toggle-pin'],
    ['Alt+P', press('p', { altKey: true }), page, 'toggle-pin'],
    ['Ctrl+P is not a pin', press('p', { ctrlKey: true }), page, null],
    ['P in the search field is typed', press('p'), search, null],
    ['Delete', press('Delete'), page, 'delete'],
    ['Backspace', press('Backspace'), page, 'delete'],
    ['Delete in the search field is typed', press('Delete'), search, null],
    ['Delete with nothing selected', press('Delete'), none, null],
    ['Ctrl+C copies the selected clip', press('c', { ctrlKey: true }), page, 'copy-selected'],
    ['Ctrl+C in the search field with no text selected', press('c', { ctrlKey: true }), search, 'copy-selected'],
    ['Ctrl+C with text selected is the text’s', press('c', { ctrlKey: true }), { ...search, textSelected: true }, null],
    ['Ctrl+C with no clip', press('c', { ctrlKey: true }), none, null],
    ['Ctrl+Shift+C is not a copy', press('C', { ctrlKey: true, shiftKey: true }), page, null],
    ['C alone is nothing', press('c'), page, null],
  ])('%s', (_, key, ctx, type) => {
    expect(matchKey(key, ctx)?.type ?? null).toBe(type);
  });

  it('gives the row of Ctrl+digit and the direction of arrows', () => {
    expect(matchKey(press('3', { ctrlKey: true }), page)).toEqual({ type: 'copy-nth', index: 2 });
    expect(matchKey(press('ArrowUp'), page)).toEqual({ type: 'move', delta: -1 });
    expect(matchKey(press('Enter'), page)).toEqual({ type: 'copy-selected', plain: false });
    expect(matchKey(press('Enter', { altKey: true }), search)).toEqual({ type: 'copy-selected', plain: true });
  });
});

describe('texts of a clip', () => {
  it.each([
    ['https://example.com/a', 'example.com'],
    ['HTTP://Example.com/a', 'example.com'],
    ['www.example.com/path', 'example.com'],
    ['https://www.example.com', 'example.com'],
    ['http://localhost:8080/x', 'localhost:8080'],
    ['example.org:8443', 'example.org:8443'],
    ['https://', 'https://'],
    ['not a url at all', 'not a url at all'],
    ['http://[::1', 'http://[::1'],
  ])('hostOf(%j) is %j', (text, host) => {
    expect(hostOf(text)).toBe(host);
  });

  it.each([
    ['Code.exe', 'Code'],
    ['WINWORD.EXE', 'WINWORD'],
    ['firefox', 'firefox'],
    ['app.exe.bak', 'app.exe.bak'],
    ['.exe', ''],
  ])('source %j shows as %j', (source, shown) => {
    expect(sourceName(source)).toBe(shown);
  });

  it.each([
    [10_000, 6_001, true],
    [10_000, 6_000, false],
    [10_000, 12_000, true],
  ])('created at %d is fresh at %d: %s', (now, createdAt, fresh) => {
    expect(isFresh(createdAt, now)).toBe(fresh);
  });

  it.each([
    ['first line\nsecond', 'first line'],
    ['x'.repeat(50), 'x'.repeat(40)],
    ['😀'.repeat(41), '😀'.repeat(40)],
    ['', ''],
  ])('names a snippet of %j %j', (body, name) => {
    expect(snippetName(body)).toBe(name);
  });

  it.each<[Partial<ClipRow>, string]>([
    [{ bytes: 10 }, 'just now · 10 B'],
    [{ source: 'Code.exe', lines: 3, uses: 2, bytes: 2048 }, 'just now from Code · 2.0 KB · 3 lines · used 2×'],
    [{ kind: 'image', width: 64, height: 48, bytes: 900 }, 'just now · 64×48, 900 B'],
    [{ kind: 'files', lines: 1, bytes: 20 }, 'just now · 20 B · 1 file'],
    [{ kind: 'files', lines: 3, bytes: 60 }, 'just now · 60 B · 3 files'],
  ])('preview line of %j', (fields, line) => {
    expect(previewLine(row(1, fields), 0)).toBe(line);
  });
});

describe('firstRowCount', () => {
  it.each([
    // The default window (760 px) and a small one fill with rows of 40 px and one more.
    [760, 20],
    [560, 15],
    [41, 3],
    // A tall window stops at 30; a height not known yet (0, or no number) takes 30.
    [1400, 30],
    [2160, 30],
    [0, 30],
    [Number.NaN, 30],
  ])('a window %d px high starts with %d rows', (height, rows) => {
    expect(firstRowCount(height)).toBe(rows);
  });
});

describe('rowsThisFrame', () => {
  it.each([
    // drawn before, rows, window height, drawn now
    [20, 200, 800, 21], // the whole list back after a narrow search: a screenful first
    [0, 200, 800, 21], // from an empty list
    [200, 200, 800, 200], // the same number of rows, rewritten
    [200, 20, 800, 20], // fewer rows
    [190, 200, 800, 200], // a few more
    [200, 400, 800, 200], // the next page: those drawn first
    [10, 25, 800, 25], // fewer new rows than a screenful
  ])('%i drawn, then %i rows in a %i px window: %i now', (before, rows, height, now) => {
    expect(rowsThisFrame(before, rows, height)).toBe(now);
  });
});
