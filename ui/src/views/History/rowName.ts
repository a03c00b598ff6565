// What a screen reader says for a clip row: its parts in the order a person says them, each
// apart ("Link, example.com/a, copied 2 min ago, from Chromium"), never the drawn row's
// pieces run together. Pure, no Preact.
import { kindInfo, relativeTime, splitHighlights } from '../../lib/format';
import type { ClipRow, Folder } from '../../lib/types';
import { sourceName } from './history';

/** The row's words as shown: the search excerpt without its marks, else the preview. */
function shownText(row: ClipRow): string {
  if (row.locked) return 'Locked';
  const excerpt = splitHighlights(row.snippet ?? '')
    .map((piece) => piece.text)
    .join('');
  return (excerpt || row.preview).replace(/\s+/g, ' ').trim();
}

export function rowName(row: ClipRow, now: number, folders: readonly Folder[] | undefined, locale?: string | string[]): string {
  const label = kindInfo(row.kind).label;
  const text = shownText(row);
  // A picture's preview already begins with its kind ("Picture 400×200").
  const parts = row.kind === 'image' && text.startsWith(label) ? [text] : [label, text];
  if (row.inPicture) parts.push('found in the picture');
  parts.push(`copied ${relativeTime(row.usedAt, now, locale)}`);
  if (row.source) parts.push(`from ${sourceName(row.source)}`);
  if (row.lines > 1) parts.push(`${row.lines} lines`);
  if (row.uses > 0) parts.push(row.uses === 1 ? 'used once' : `used ${row.uses} times`);
  const folder = row.folderId === null ? undefined : folders?.find((f) => f.id === row.folderId);
  if (folder) parts.push(`in ${folder.name}`);
  if (row.pinned) parts.push('pinned');
  return parts.filter((part) => part !== '').join(', ');
}
