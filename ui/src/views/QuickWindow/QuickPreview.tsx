import { Thumbnail } from '../../components/Thumbnail/Thumbnail';
import { clock } from '../../lib/clock';
import { relativeTime } from '../../lib/format';
import { clipMeta, previewText, type QuickEntry } from './quickEntries';
import { useClipHead } from './useClipHead';

/** The preview of the current entry: a picture's thumbnail, a clip's first lines (its preview
 * from the list until they arrive) with its meta line, or a snippet's body. */
export function QuickPreview({ entry }: { entry: QuickEntry | undefined }) {
  const now = clock();
  const head = useClipHead(entry?.type === 'clip' ? entry.clip : undefined);
  let content = null;
  if (entry?.type === 'snippet') {
    content = <pre class="quick-block mono">{entry.snippet.body}</pre>;
  } else if (entry?.type === 'clip') {
    const { clip } = entry;
    content =
      clip.kind === 'image' ? (
        <Thumbnail id={clip.id} alt={clip.preview} />
      ) : (
        <>
          <div class={clip.kind === 'code' ? 'quick-block mono' : 'quick-block'}>{head ?? previewText(clip)}</div>
          <div class="quick-meta">{clipMeta(clip, relativeTime(clip.usedAt, now))}</div>
        </>
      );
  }
  return (
    <div class="quick-preview" data-testid="quick-preview">
      {content}
    </div>
  );
}
