import { useEffect, useState } from 'preact/hooks';
import { cachedThumbnail, loadThumbnail } from '../../lib/thumbnails';
import './Thumbnail.css';

interface ThumbnailProps {
  /** The picture clip's id. */
  id: number;
  /** Alternative text for the picture. */
  alt?: string;
}

/** A picture clip's thumbnail: the cached picture at once, else a placeholder until it arrives.
 * When the id changes it starts over; a late answer for an earlier id is dropped. A picture
 * that arrives but doesn't decode (a damaged file) shows the placeholder too, never the
 * browser's broken-image sign. */
export function Thumbnail({ id, alt = '' }: ThumbnailProps) {
  const [shown, setShown] = useState<{ id: number; url: string } | null>(() => {
    const url = cachedThumbnail(id);
    return url ? { id, url } : null;
  });

  const [broken, setBroken] = useState<string | null>(null);

  useEffect(() => {
    const url = cachedThumbnail(id);
    if (url) {
      setShown({ id, url });
      return;
    }
    let current = true;
    loadThumbnail(id).then((loaded) => {
      if (current && loaded) setShown({ id, url: loaded });
    });
    return () => {
      current = false;
    };
  }, [id]);

  // Never the picture of another clip, even for the one render before the effect runs.
  const url = shown?.id === id ? shown.url : cachedThumbnail(id);
  if (!url || url === broken) return <span class="thumb thumb-placeholder" data-clip={id} aria-hidden="true" />;
  return <img class="thumb" src={url} alt={alt} data-clip={id} draggable={false} onError={() => setBroken(url)} />;
}
