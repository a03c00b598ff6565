// The thumbnails of picture clips, fetched once per clip and kept while they are in use. Each
// page (main window, quick window) has its own cache. The pages live as long as the program, for
// weeks, and scrolling through a long history of pictures would otherwise keep every thumbnail
// ever shown: the cache holds the most recently used ones only.
import { api } from './api';

/** More than the rows any view shows at once, with room for scrolling back. */
export const THUMBNAIL_CACHE_SIZE = 400;

// A Map iterates in insertion order: the first key is the least recently used.
const cache = new Map<number, string>();

function keep(id: number, url: string): void {
  cache.delete(id);
  cache.set(id, url);
  while (cache.size > THUMBNAIL_CACHE_SIZE) cache.delete(cache.keys().next().value as number);
}

/** The cached thumbnail URL of a clip, if one has arrived. */
export function cachedThumbnail(id: number): string | undefined {
  const url = cache.get(id);
  if (url !== undefined) keep(id, url);
  return url;
}

/** Fetches a clip's thumbnail (the small form of `clip_detail`) and caches it. Gives undefined
 * when the fetch fails or the clip has no picture; a failure is not cached, so a later
 * thumbnail of the same clip asks again. */
export async function loadThumbnail(id: number): Promise<string | undefined> {
  const known = cachedThumbnail(id);
  if (known !== undefined) return known;
  try {
    const detail = await api.detail(id, false);
    if (detail.image) {
      keep(id, detail.image);
      return detail.image;
    }
  } catch {
    // A failed fetch leaves the placeholder; no toast.
  }
  return undefined;
}
