import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, errorText } from './act';
import { toasts } from './toasts';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.advanceTimersByTime(10_000);
  vi.useRealTimers();
});

describe('errorText', () => {
  it.each([
    ['a sentence from the back end', 'That clip is gone', 'That clip is gone'],
    ['an error object', new Error('disk I/O error'), 'disk I/O error'],
    ['any other value', { code: 7 }, '{"code":7}'],
    ['a number', 42, '42'],
    ['null', null, 'null'],
    ['undefined', undefined, 'undefined'],
  ])('%s', (_name, error, text) => {
    expect(errorText(error)).toBe(text);
  });
});

describe('act', () => {
  it('gives back the result and shows the success text', async () => {
    await expect(act(Promise.resolve(3), 'Removed 3 clips')).resolves.toBe(3);
    expect(toasts.current().at(-1)).toMatchObject({ text: 'Removed 3 clips', tone: 'ok' });
  });

  it('shows no toast on success without a text, and keeps a null result apart from failure', async () => {
    const before = toasts.current().length;
    await expect(act(Promise.resolve(null))).resolves.toBeNull();
    expect(toasts.current()).toHaveLength(before);
  });

  it('turns a failure into an error toast and gives back nothing, without throwing', async () => {
    await expect(act(Promise.reject('Unlock Fennimar first'), 'Copied')).resolves.toBeUndefined();
    expect(toasts.current().at(-1)).toMatchObject({ text: 'Unlock Fennimar first', tone: 'error' });
  });
});
