// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { prefetch, takeArrived, takePrefetched } from './prefetch';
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

  it('hands an answer over as a value only once it has arrived, and only once', async () => {
    let answer: (rows: string[]) => void = () => {};
    prefetch('arriving', () => new Promise<string[]>((resolve) => (answer = resolve)));
    expect(takeArrived('arriving')).toBeUndefined();
    answer(['row']);
    await settle();
    expect(takeArrived('arriving')).toMatchObject({ value: ['row'], stale: false });
    expect(takeArrived('arriving')).toBeUndefined();
    expect(takePrefetched('arriving')).toBeUndefined();
    // Not arrived yet, it stays for the taker of the promise.
    prefetch('slow', () => new Promise(() => {}));
    expect(takeArrived('slow')).toBeUndefined();
    expect(takePrefetched('slow')).toBeDefined();
  });

  it('gives no failed answer as a value', async () => {
    prefetch('failed', () => Promise.reject(new Error('Unlock Fennimar first')));
    await settle();
    expect(takeArrived('failed')).toBeUndefined();
    await expect(takePrefetched('failed')).rejects.toThrow('Unlock Fennimar first');
  });

  it('marks a taken answer stale on its events until it is released', async () => {
    prefetch('watched', () => Promise.resolve(1), ['clips-changed']);
    prefetch('released', () => Promise.resolve(2), ['clips-changed']);
    await settle();
    const before = listenerCount('clips-changed');
    const watched = takeArrived<number>('watched')!;
    const released = takeArrived<number>('released')!;
    released.release();
    expect(listenerCount('clips-changed')).toBe(before - 1);
    window.__fennimarEvent!('clips-changed', null);
    expect(watched.stale).toBe(true);
    expect(released.stale).toBe(false);
    expect(listenerCount('clips-changed')).toBe(before - 2);
  });
});
