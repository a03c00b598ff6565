import { describe, expect, it } from 'vitest';
import type { ClipRow } from '../../lib/types';
import { rowName } from './rowName';

const NOW = Date.UTC(2026, 0, 15, 12, 0, 0);
const MIN = 60_000;

const row = (extra: Partial<ClipRow>): ClipRow => ({
  id: 1,
  kind: 'text',
  preview: 'just text',
  snippet: null,
  source: null,
  createdAt: NOW,
  usedAt: NOW,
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

describe('rowName', () => {
  it.each<[string, Partial<ClipRow>, string]>([
    ['a link with its program', { kind: 'link', preview: 'example.com/a', usedAt: NOW - 2 * MIN, source: 'chromium' },
      'Link, example.com/a, copied 2 min ago, from chromium'],
    ['a Windows program without .exe', { source: 'xclip.EXE' }, 'Text, just text, copied just now, from xclip'],
    ['a picture, whose preview names its kind', { kind: 'image', preview: 'Picture 400×200', uses: 4 },
      'Picture 400×200, copied just now, used 4 times'],
    ['lines, one use, pinned', { lines: 3, uses: 1, pinned: true }, 'Text, just text, copied just now, 3 lines, used once, pinned'],
    ['a search excerpt without its marks', { snippet: 'an \u0001inv\u0002oice' }, 'Text, an invoice, copied just now'],
    ['a locked clip', { locked: true, preview: '' }, 'Text, Locked, copied just now'],
    ['white space as single spaces', { preview: 'two\n  lines' }, 'Text, two lines, copied just now'],
    ['words found in a picture', { kind: 'image', preview: 'Picture 10×10', inPicture: true, snippet: '\u0001total\u0002' },
      'Picture, total, found in the picture, copied just now'],
  ])('%s', (_, extra, name) => {
    expect(rowName(row(extra), NOW, [], 'en')).toBe(name);
  });

  it('names the folder the clip is in', () => {
    const folders = [{ id: 7, name: 'Work', color: '#FFE45C', count: 1 }];
    expect(rowName(row({ folderId: 7 }), NOW, folders, 'en')).toBe('Text, just text, copied just now, in Work');
  });
});
