import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createToastList, type Toast } from './toasts';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const texts = (list: readonly Toast[]) => list.map((t) => t.text);

describe('toast list', () => {
  it('four toasts in a row leave three: the first goes at once', () => {
    const list = createToastList();
    for (const text of ['one', 'two', 'three', 'four']) list.show(text);
    expect(list.current().map((t) => t.id)).toEqual([2, 3, 4]);
    expect(texts(list.current())).toEqual(['two', 'three', 'four']);
  });

  it('ok toasts leave after 2.2 s and error toasts after 5 s', () => {
    const list = createToastList();
    list.show('Copied');
    list.show('That clip is gone', 'error');
    list.show('Pinned', 'ok');
    expect(list.current().map((t) => t.tone)).toEqual(['ok', 'error', 'ok']);

    vi.advanceTimersByTime(2199);
    expect(list.current()).toHaveLength(3);
    vi.advanceTimersByTime(1);
    expect(texts(list.current())).toEqual(['That clip is gone']);
    vi.advanceTimersByTime(5000 - 2200 - 1);
    expect(list.current()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(list.current()).toEqual([]);
  });

  it('each toast times out from its own start, even after others were pushed out', () => {
    const list = createToastList();
    list.show('a');
    vi.advanceTimersByTime(1000);
    list.show('b');
    list.show('c');
    list.show('d'); // pushes a out early; a's own timer must not take anything else
    vi.advanceTimersByTime(1200); // a's timer fires at 2200
    expect(texts(list.current())).toEqual(['b', 'c', 'd']);
    vi.advanceTimersByTime(1000); // 2200 after b, c and d
    expect(list.current()).toEqual([]);
  });

  it('tells subscribers of every change until they stop listening', () => {
    const list = createToastList();
    const seen: string[][] = [];
    const stop = list.subscribe((t) => seen.push(texts(t)));
    list.show('x');
    vi.advanceTimersByTime(2200);
    stop();
    list.show('y');
    expect(seen).toEqual([['x'], []]);
  });
});

describe('toasts with a button', () => {
  it('stand for 5 s, run their action once when pressed and leave with it', () => {
    const list = createToastList();
    const run = vi.fn();
    list.show('Deleted', 'ok', { label: 'Undo', run });
    const [toast] = list.current();
    vi.advanceTimersByTime(4999);
    expect(texts(list.current())).toEqual(['Deleted']);
    list.act(toast.id);
    list.act(toast.id);
    expect(run).toHaveBeenCalledTimes(1);
    expect(list.current()).toEqual([]);
  });

  it('leave after 5 s unpressed, and a newer one replaces an older one', () => {
    const list = createToastList();
    const first = vi.fn();
    list.show('Deleted', 'ok', { label: 'Undo', run: first });
    list.show('Copied');
    list.show('Deleted', 'ok', { label: 'Undo', run: () => {} });
    expect(list.current().map((t) => [t.text, Boolean(t.action)])).toEqual([
      ['Copied', false],
      ['Deleted', true],
    ]);
    vi.advanceTimersByTime(5000);
    expect(list.current()).toEqual([]);
    expect(first).not.toHaveBeenCalled();
  });
});
