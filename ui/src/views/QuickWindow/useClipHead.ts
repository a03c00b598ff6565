import { useEffect, useState } from 'preact/hooks';
import { api } from '../../lib/api';
import type { ClipRow } from '../../lib/types';

/**
 * The first lines of the highlighted clip's text, fetched for that clip only and only when it
 * has more than one line (the list's preview is its first line). Until they arrive, and for a
 * clip whose fetch fails, undefined: the preview shows what the list holds, so it is as quick
 * to show as before. An answer for a clip no longer highlighted is dropped.
 */
export function useClipHead(clip: ClipRow | undefined): string | undefined {
  const [head, setHead] = useState<{ id: number; text: string } | null>(null);
  const wanted = clip && clip.lines > 1 && clip.kind !== 'image' && !clip.sensitive && !clip.locked ? clip.id : null;
  useEffect(() => {
    if (wanted === null) return;
    let current = true;
    api.head(wanted).then(
      (text) => {
        if (current && text !== null) setHead({ id: wanted, text });
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [wanted]);
  return head && head.id === wanted ? head.text : undefined;
}
