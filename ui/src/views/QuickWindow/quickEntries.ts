// What the quick window lists: the entries of a tab for a search text, the current entry and
// how the highlight moves. Pure, no Preact, so each rule is checked against a table of cases.
import { linesLabel } from '../../lib/format';
import type { ClipRow, Snippet } from '../../lib/types';
import type { QuickTab } from './quickTabs';

/** The most clip rows the quick window asks for and shows. */
export const QUICK_LIMIT = 60;

export type QuickEntry = { type: 'clip'; clip: ClipRow } | { type: 'snippet'; snippet: Snippet };

/** The query of the clip list: the search text as typed, pinned clips only on "pinned". */
export function clipQuery(tab: QuickTab, search: string) {
  return { text: search, pinned: tab === 'pinned', limit: QUICK_LIMIT };
}

/**
 * The entries of a tab. On "snippets": every snippet whose keyword, name and body contain the
 * search text (any letter case). On "recent" and "pinned": the snippets whose keyword is the
 * trimmed search text (any letter case), then the clips that are not locked.
 */
export function quickEntries(
  tab: QuickTab,
  search: string,
  clips: readonly ClipRow[] | undefined,
  snippets: readonly Snippet[] | undefined,
): QuickEntry[] {
  const allSnippets = snippets ?? [];
  if (tab === 'snippets') {
    const needle = search.toLowerCase();
    return allSnippets
      .filter((s) => needle === '' || `${s.keyword} ${s.name} ${s.body}`.toLowerCase().includes(needle))
      .map((snippet) => ({ type: 'snippet', snippet }));
  }
  const entries: QuickEntry[] = [];
  const keyword = search.trim().toLowerCase();
  if (keyword !== '') {
    for (const snippet of allSnippets) {
      if (snippet.keyword !== '' && snippet.keyword.toLowerCase() === keyword) entries.push({ type: 'snippet', snippet });
    }
  }
  for (const clip of (clips ?? []).slice(0, QUICK_LIMIT)) {
    if (!clip.locked) entries.push({ type: 'clip', clip });
  }
  return entries;
}

/** A clip deleted from the window, and the list it was deleted from. */
export interface DeletedClip {
  id: number;
  from: readonly ClipRow[] | undefined;
}

/**
 * The clip rows to list: the deleted clip leaves the list it was deleted from at once, so that
 * an Enter pressed before the next answer arrives pastes the entry that took its place. Any
 * newer answer is shown as it is: it no longer holds the clip, or holds it back after an undo
 * (or a new clip that was given the freed id).
 */
export function withoutDeleted(clips: readonly ClipRow[] | undefined, deleted: DeletedClip | null): readonly ClipRow[] | undefined {
  if (!clips || !deleted || deleted.from !== clips) return clips;
  return clips.filter((clip) => clip.id !== deleted.id);
}

/** The index of the current entry: the highlighted position, or the last entry when the
 * position lies beyond the list; -1 for an empty list. */
export function currentIndex(count: number, position: number): number {
  if (count === 0) return -1;
  return Math.min(Math.max(position, 0), count - 1);
}

export function currentEntry(entries: readonly QuickEntry[], position: number): QuickEntry | undefined {
  const index = currentIndex(entries.length, position);
  return index < 0 ? undefined : entries[index];
}

/** The position after an arrow key (`step` +1 or −1), from the current entry and within the
 * list, with no wrap-around; null on an empty list (nothing changes). */
export function moveHighlight(count: number, position: number, step: 1 | -1): number | null {
  if (count === 0) return null;
  return Math.min(Math.max(currentIndex(count, position) + step, 0), count - 1);
}

/** A program name as shown: without a final ".exe" in any letter case. */
export function sourceName(source: string): string {
  return source.replace(/\.exe$/i, '');
}

/** The small line under a clip's preview: when it was last used, where from, how many lines. */
export function clipMeta(clip: ClipRow, relative: string): string {
  let line = relative;
  if (clip.source) line += ` · ${sourceName(clip.source)}`;
  if (clip.lines > 1 || clip.kind === 'files') line += ` · ${linesLabel(clip)}`;
  return line;
}

/** The text of a clip's preview block: the quick window never fetches the full text. */
export function previewText(clip: ClipRow): string {
  return clip.sensitive ? '•••••••• (hidden)' : clip.preview;
}
