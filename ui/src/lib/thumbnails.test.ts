// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { IpcMessage } from './transport';
import { THUMBNAIL_CACHE_SIZE, cachedThumbnail, loadThumbnail } from './thumbnails';

const asked: number[] = [];
window.webkit = {
  messageHandlers: {
    ipc: {
      postMessage: async (message: IpcMessage) => {
        const id = (message.args as { id: number }).id;
        asked.push(id);
        return JSON.stringify({ image: `data:image/png;base64,${id}` });
      },
    },
  },
};

describe('thumbnails', () => {
  it('keeps the most recently used thumbnails only, and fetches each once while kept', async () => {
    for (let id = 1; id <= THUMBNAIL_CACHE_SIZE; id++) await loadThumbnail(id);
    expect(await loadThumbnail(1)).toBe('data:image/png;base64,1'); // used again: now the newest
    expect(asked).toHaveLength(THUMBNAIL_CACHE_SIZE);

    await loadThumbnail(THUMBNAIL_CACHE_SIZE + 1); // one more drops the least recently used: 2
    expect(cachedThumbnail(2)).toBeUndefined();
    expect(cachedThumbnail(1)).toBe('data:image/png;base64,1');
    expect(cachedThumbnail(3)).toBe('data:image/png;base64,3');

    await loadThumbnail(2);
    expect(asked.filter((id) => id === 2)).toHaveLength(2);
  });
});
