import { describe, expect, it } from 'vitest';
import type { ClipRow, Snippet } from '../../lib/types';
import { clipMeta, clipQuery, currentEntry, currentIndex, moveHighlight, previewText, quickEntries, sourceName, withoutDeleted, type QuickEntry } from './quickEntries';

function clip(id: number, extra: Partial<ClipRow> = {}): ClipRow {
  return {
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
    bytes: 6,
    width: null,
    height: null,
    ...extra,
  };
}

function snippet(id: number, keyword: string, name: string, body: string): Snippet {
  return { id, keyword, name, body, uses: 0, usedAt: 0 };
}

const SNIPPETS = [
  snippet(1, ';addr', 'Home address', '1 Long Lane'),
  snippet(2, ';sig', 'Signature', 'Kind regards'),
  snippet(3, '', 'No keyword', 'Address book'),
  snippet(4, ';ADDRESS', 'Work address', 'Office 4'),
];
const CLIPS = [clip(10), clip(11, { locked: true }), clip(12)];

const ids = (entries: QuickEntry[]) => entries.map((e) => (e.type === 'clip' ? `c${e.clip.id}` : `s${e.snippet.id}`));

describe('quickEntries', () => {
  it.each([
    // tab, search, expected
    ['snippets', '', ['s1', 's2', 's3', 's4']],
    ['snippets', 'ADDR', ['s1', 's3', 's4']], // keyword, body and name, any letter case
    ['snippets', 'lane', ['s1']],
    ['snippets', ' ;sig', []], // the search text is not trimmed on "snippets"
    ['snippets', ';sig signature kind', ['s2']], // keyword, a space, name, a space, body
    ['snippets', 'nothing like it', []],
    ['recent', '', ['c10', 'c12']], // locked clips are left out
    ['recent', ';addr', ['s1', 'c10', 'c12']],
    ['recent', '  ;ADDR  ', ['s1', 'c10', 'c12']], // trimmed, any letter case
    ['recent', ';ad', ['c10', 'c12']], // a keyword that merely contains the text does not count
    ['recent', 'address', ['c10', 'c12']], // nor a name or a body
    ['pinned', ';address', ['s4', 'c10', 'c12']],
    ['recent', '   ', ['c10', 'c12']], // only spaces: no keyword, and the empty keyword never matches
  ] as const)('on %s with %j', (tab, search, expected) => {
    expect(ids(quickEntries(tab, search, CLIPS, SNIPPETS))).toEqual(expected);
  });

  it('keeps the order received and shows no clips on "snippets"', () => {
    expect(ids(quickEntries('recent', ';sig', [clip(3), clip(1), clip(2)], SNIPPETS))).toEqual(['s2', 'c3', 'c1', 'c2']);
    expect(ids(quickEntries('snippets', '', CLIPS, []))).toEqual([]);
  });

  it('reads lists that have not arrived as empty and shows at most 60 clips', () => {
    expect(quickEntries('recent', ';addr', undefined, undefined)).toEqual([]);
    const many = Array.from({ length: 70 }, (_, i) => clip(i + 1));
    expect(quickEntries('recent', '', many, SNIPPETS)).toHaveLength(60);
  });
});

describe('withoutDeleted', () => {
  const shown = [clip(10), clip(11), clip(12)];
  it.each([
    // what the window shows now, the deletion, the ids listed
    ['the list the clip was deleted from leaves it out', shown, { id: 11, from: shown }, [10, 12]],
    ['the next answer is shown as it is (the clip back after an undo)', [clip(10), clip(11), clip(12)], { id: 11, from: shown }, [10, 11, 12]],
    ['a clip that is not in the list changes nothing', shown, { id: 99, from: shown }, [10, 11, 12]],
    ['no deletion', shown, null, [10, 11, 12]],
  ] as const)('%s', (_, clips, deleted, expected) => {
    expect(withoutDeleted(clips, deleted)?.map((c) => c.id)).toEqual(expected);
  });

  it('leaves a list that has not arrived absent', () => {
    expect(withoutDeleted(undefined, { id: 1, from: undefined })).toBeUndefined();
  });
});

describe('the current entry and the arrow keys', () => {
  it.each([
    // count, position, current index
    [0, 0, -1],
    [0, 5, -1],
    [3, 0, 0],
    [3, 2, 2],
    [3, 7, 2], // beyond the list: the last entry
  ])('%i entries at position %i: index %i', (count, position, expected) => {
    expect(currentIndex(count, position)).toBe(expected);
  });

  it('gives the entry itself', () => {
    const entries = quickEntries('recent', '', CLIPS, []);
    expect(currentEntry(entries, 9)).toBe(entries[1]);
    expect(currentEntry([], 0)).toBeUndefined();
  });

  it.each([
    // count, position, step, next position
    [0, 0, 1, null], // an empty list: nothing changes
    [0, 0, -1, null],
    [3, 0, 1, 1],
    [3, 2, 1, 2], // no wrap-around at the end
    [3, 0, -1, 0], // nor at the start
    [3, 1, -1, 0],
    [3, 9, -1, 1], // from the last entry when the position lies beyond
    [3, 9, 1, 2],
  ] as const)('%i entries at %i, step %i: %s', (count, position, step, expected) => {
    expect(moveHighlight(count, position, step)).toBe(expected);
  });
});

describe('what the list asks for and the preview shows', () => {
  it.each([
    ['recent', 'abc', { text: 'abc', pinned: false, limit: 60 }],
    ['pinned', ' a ', { text: ' a ', pinned: true, limit: 60 }],
    ['snippets', '', { text: '', pinned: false, limit: 60 }],
  ] as const)('the clip query on %s with %j', (tab, search, expected) => {
    expect(clipQuery(tab, search)).toEqual(expected);
  });

  it.each([
    [{}, 'just now'],
    [{ source: 'Code.EXE' }, 'just now · Code'],
    [{ source: 'exe.exe.exe' }, 'just now · exe.exe'],
    [{ source: 'firefox', lines: 3 }, 'just now · firefox · 3 lines'],
    [{ lines: 2 }, 'just now · 2 lines'],
    [{ kind: 'files', lines: 1 }, 'just now · 1 file'],
    [{ kind: 'files', lines: 3 }, 'just now · 3 files'],
  ] as const)('the meta line of %j', (extra, expected) => {
    expect(clipMeta(clip(1, extra), 'just now')).toBe(expected);
  });

  it('masks a sensitive clip and shows the preview of any other', () => {
    expect(previewText(clip(1, { sensitive: true, preview: 'sk-•••' }))).toBe('•••••••• (hidden)');
    expect(previewText(clip(1, { preview: 'hello' }))).toBe('hello');
    expect(sourceName('notepad.Exe')).toBe('notepad');
  });
});
