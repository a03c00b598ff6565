import { Highlighted } from '../../components/Highlighted/Highlighted';
import { KindChip } from '../../components/KindChip/KindChip';
import { rowName } from '../History/rowName';
import type { QuickEntry } from './quickEntries';

interface QuickEntryRowProps {
  entry: QuickEntry;
  index: number;
  selected: boolean;
  onChoose: (entry: QuickEntry) => void;
}

/** The one-line text of an entry: a snippet's name and keyword tag, a clip's highlighted excerpt
 * (its preview for a picture or a sensitive clip). */
function EntryText({ entry }: { entry: QuickEntry }) {
  if (entry.type === 'snippet') {
    const { name, keyword } = entry.snippet;
    return (
      <span class="quick-text">
        <b>{name}</b>
        {keyword && (
          <>
            {' '}
            <span class="keyword">{keyword}</span>
          </>
        )}
      </span>
    );
  }
  const { clip } = entry;
  const plain = clip.kind === 'image' || clip.sensitive;
  return (
    <span class={clip.kind === 'code' ? 'quick-text mono' : 'quick-text'}>
      {plain ? clip.preview : <Highlighted snippet={clip.snippet} text={clip.preview} />}
    </span>
  );
}

/** What a screen reader says for an entry, its parts apart: the clip's name as the main list
 * gives it (a picture's or a sensitive clip's preview only), or the snippet's name and keyword. */
function entryName(entry: QuickEntry, now: number): string {
  if (entry.type === 'snippet') {
    const { name, keyword } = entry.snippet;
    return keyword ? `Snippet, ${name}, keyword ${keyword}` : `Snippet, ${name}`;
  }
  const { clip } = entry;
  const plain = clip.kind === 'image' || clip.sensitive;
  return rowName(plain ? { ...clip, snippet: null } : clip, now, undefined);
}

/** One entry of the quick list: its chip, its text and, when highlighted, its position number. */
export function QuickEntryRow({ entry, index, selected, onChoose }: QuickEntryRowProps) {
  return (
    <div
      id={`quick-entry-${index}`}
      class="quick-item"
      role="option"
      aria-selected={selected}
      aria-label={entryName(entry, Date.now())}
      data-entry={entry.type === 'clip' ? `clip-${entry.clip.id}` : `snippet-${entry.snippet.id}`}
      data-index={index}
      onClick={() => onChoose(entry)}
    >
      <KindChip kind={entry.type === 'clip' ? entry.clip.kind : 'snippet'} size={26} />
      <EntryText entry={entry} />
      {selected && index < 9 && (
        <span class="nth" aria-hidden="true">
          {index + 1}
        </span>
      )}
    </div>
  );
}
