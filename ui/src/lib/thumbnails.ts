// The thumbnails of picture clips, fetched once per clip for the life of the page. Each page
// (main window, quick window) has its own cache; an entry is never removed.
import { api } from './api';

const cache = new Map<number, string>();

/** The cached thumbnail URL of a clip, if one has arrived. */
export function cachedThumbnail(id: number): string | undefined {
  return cache.get(id);
}

/** Fetches a clip's thumbnail (the small form of `clip_detail`) and caches it. Gives undefined
 * when the fetch fails or the clip has no picture; a failure is not cached, so a later
 * thumbnail of the same clip asks again. */
export async function loadThumbnail(id: number): Promise<string | undefined> {
  const known = cache.get(id);
  if (known !== undefined) return known;
  try {
    const detail = await api.detail(id, false);
    if (detail.image) {
      cache.set(id, detail.image);
      return detail.image;
    }
  } catch {
    // A failed fetch leaves the placeholder; no toast.
  }
  return undefined;
}
