// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { prefetch, takePrefetched } from './prefetch';
import { listenerCount } from './transport';

/** Lets subscriptions complete. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('prefetch', () => {
  it('hands its answer to the first taker only', async () => {
    const fetch = vi.fn(() => Promise.resolve(['row']));
    prefetch('once', fetch);
    expect(fetch).toHaveBeenCalledTimes(1);
    await expect(takePrefetched('once')).resolves.toEqual(['row']);
    expect(takePrefetched('once')).toBeUndefined();
    expect(takePrefetched('never started')).toBeUndefined();
  });

  it('drops an answer that an event made stale, and ends its subscriptions', async () => {
    prefetch('stale', () => Promise.resolve(1), ['clips-changed', 'state-changed']);
    await settle();
    const before = listenerCount('clips-changed');
    window.__fennimarEvent!('state-changed', null);
    expect(takePrefetched('stale')).toBeUndefined();
    expect(listenerCount('clips-changed')).toBe(before - 1);
  });

  it('ends its subscriptions when taken, so a later event drops nothing newer', async () => {
    prefetch('taken', () => Promise.resolve(1), ['clips-changed']);
    await settle();
    const before = listenerCount('clips-changed');
    expect(takePrefetched('taken')).toBeDefined();
    expect(listenerCount('clips-changed')).toBe(before - 1);
    prefetch('taken', () => Promise.resolve(2));
    window.__fennimarEvent!('clips-changed', null);
    await expect(takePrefetched('taken')).resolves.toBe(2);
  });

  it('gives a failure to its taker, and none to nobody', async () => {
    const unhandled = vi.fn();
    process.on('unhandledRejection', unhandled);
    prefetch('fails', () => Promise.reject(new Error('That clip is gone')));
    prefetch('fails unseen', () => Promise.reject(new Error('nobody asks')));
    await expect(takePrefetched('fails')).rejects.toThrow('That clip is gone');
    await settle();
    process.off('unhandledRejection', unhandled);
    expect(unhandled).not.toHaveBeenCalled();
  });
});
