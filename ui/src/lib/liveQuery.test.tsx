// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { EventName } from './events';
import { liveQuery, type LiveValue } from './liveQuery';
import type { Arrived } from './prefetch';
import { toasts } from './toasts';
import { listenerCount } from './transport';

interface Pending {
  resolve: (v: string) => void;
  reject: (e: unknown) => void;
}

/** A fetch whose calls stay open until the test settles them. */
function controlledFetch() {
  const calls: Pending[] = [];
  const fetch = vi.fn(
    () =>
      new Promise<string>((resolve, reject) => {
        calls.push({ resolve, reject });
      }),
  );
  return { fetch, calls };
}

let root: HTMLElement;
let live: LiveValue<string>;

interface ProbeProps {
  fetch: () => Promise<string>;
  events: EventName[];
  deps: unknown[];
  initial?: () => Arrived<string> | undefined;
}

/** What each render showed, in order. */
let renders: string[] = [];

function Probe(props: ProbeProps) {
  live = liveQuery(props.fetch, props.events, props.deps, props.initial);
  renders.push(live.value ?? '(none)');
  return <p>{live.value ?? '(none)'}</p>;
}

function mount(
  fetch: () => Promise<string>,
  events: EventName[] = ['clips-changed'],
  deps: unknown[] = [],
  initial?: () => Arrived<string> | undefined,
) {
  act(() => render(<Probe fetch={fetch} events={events} deps={deps} initial={initial} />, root));
}

const unmount = () => act(() => render(null, root));
const shown = () => root.textContent;
/** Lets promise callbacks run, and with them subscriptions and results. */
const wait = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
const settle = () => wait(0);
const emit = (name: EventName) => act(() => window.__fennimarEvent!(name, null));
const newToasts = (before: number) => toasts.current().filter((t) => t.id > before);
const lastToastId = () => toasts.current().at(-1)?.id ?? 0;

beforeEach(() => {
  vi.useFakeTimers();
  renders = [];
  root = document.createElement('div');
  document.body.append(root);
});

afterEach(() => {
  unmount();
  vi.advanceTimersByTime(10_000); // lets every toast leave
  vi.useRealTimers();
  root.remove();
});

describe('liveQuery', () => {
  it('fetches on start and shows nothing until the first result', async () => {
    const { fetch, calls } = controlledFetch();
    mount(fetch);
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(live.value).toBeUndefined();
    calls[0].resolve('first');
    await settle();
    expect(shown()).toBe('first');
  });

  it.each([
    { stale: false, fetchesOnStart: 0 },
    { stale: true, fetchesOnStart: 1 },
  ])('starts with a value that has arrived (stale: $stale) in its first render', async ({ stale, fetchesOnStart }) => {
    const { fetch, calls } = controlledFetch();
    const release = vi.fn();
    mount(fetch, ['clips-changed'], [], () => ({ value: 'arrived', stale, release }));
    expect(renders[0]).toBe('arrived');
    expect(release).toHaveBeenCalledTimes(1);
    // An event that came before it subscribed made it stale: it is fetched anew.
    expect(fetch).toHaveBeenCalledTimes(fetchesOnStart);
    await settle();
    expect(shown()).toBe('arrived');
    // It follows its events like any other value.
    emit('clips-changed');
    await wait(80);
    expect(fetch).toHaveBeenCalledTimes(fetchesOnStart + 1);
    calls.at(-1)!.resolve('fresh');
    await settle();
    expect(shown()).toBe('fresh');
  });

  it('with no value arrived yet, fetches on start as usual', () => {
    const { fetch } = controlledFetch();
    mount(fetch, ['clips-changed'], [], () => undefined);
    expect(renders[0]).toBe('(none)');
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it('a burst of ten events within 50 ms gives one fetch, 80 ms after the last', async () => {
    const { fetch, calls } = controlledFetch();
    mount(fetch, ['clips-changed', 'state-changed']);
    calls[0].resolve('v1');
    await settle();

    for (let i = 0; i < 10; i++) {
      emit(i % 2 ? 'state-changed' : 'clips-changed');
      if (i < 9) await wait(5); // the last event comes 45 ms after the first
    }
    await wait(79);
    expect(fetch).toHaveBeenCalledTimes(1);
    await wait(1);
    expect(fetch).toHaveBeenCalledTimes(2);
    await wait(1000);
    expect(fetch).toHaveBeenCalledTimes(2);

    // The old value stays on show while the new fetch runs.
    expect(shown()).toBe('v1');
    calls[1].resolve('v2');
    await settle();
    expect(shown()).toBe('v2');
  });

  it('in the main window, events while hidden give one fetch when shown, none while hidden', async () => {
    const visibility = vi.spyOn(document, 'visibilityState', 'get');
    const { fetch, calls } = controlledFetch();
    mount(fetch);
    await settle();
    calls[0].resolve('first');
    await settle();
    visibility.mockReturnValue('hidden');
    for (let i = 0; i < 5; i++) emit('clips-changed');
    await wait(1000);
    expect(fetch).toHaveBeenCalledTimes(1);
    visibility.mockReturnValue('visible');
    act(() => {
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await settle();
    expect(fetch).toHaveBeenCalledTimes(2);
    // Shown again with nothing new: no fetch.
    act(() => {
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await wait(1000);
    expect(fetch).toHaveBeenCalledTimes(2);
    visibility.mockRestore();
  });

  it('ignores events it was not asked to follow', async () => {
    const { fetch } = controlledFetch();
    mount(fetch, ['snippets-changed']);
    await settle();
    emit('clips-changed');
    await wait(200);
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it('drops an answer that comes back after a later fetch started', async () => {
    const { fetch, calls } = controlledFetch();
    mount(fetch);
    act(() => live.reload());
    expect(fetch).toHaveBeenCalledTimes(2);

    calls[1].resolve('newer');
    await settle();
    calls[0].resolve('older');
    await settle();
    expect(shown()).toBe('newer');

    // A stale failure is dropped without a toast.
    const before = lastToastId();
    act(() => live.reload());
    act(() => live.reload());
    calls[2].reject('Stale failure');
    calls[3].resolve('newest');
    await settle();
    expect(shown()).toBe('newest');
    expect(newToasts(before)).toEqual([]);
  });

  it('a failed current fetch keeps the old value and shows the error as a toast', async () => {
    const { fetch, calls } = controlledFetch();
    mount(fetch);
    calls[0].resolve('kept');
    await settle();
    const before = lastToastId();
    act(() => live.reload());
    calls[1].reject('Unlock Fennimar first');
    await settle();
    expect(shown()).toBe('kept');
    expect(newToasts(before)).toMatchObject([{ text: 'Unlock Fennimar first', tone: 'error' }]);
  });

  it('fetches again when a dependency changes, keeping the old value meanwhile', async () => {
    const { fetch, calls } = controlledFetch();
    mount(fetch, [], ['{"text":"a"}']);
    calls[0].resolve('for a');
    await settle();
    mount(fetch, [], ['{"text":"a"}']);
    expect(fetch).toHaveBeenCalledTimes(1);
    mount(fetch, [], ['{"text":"ab"}']);
    expect(fetch).toHaveBeenCalledTimes(2);
    expect(shown()).toBe('for a');
    calls[1].resolve('for ab');
    await settle();
    expect(shown()).toBe('for ab');
  });

  it('leaves no subscription, timer or late result behind after the view goes away', async () => {
    const { fetch, calls } = controlledFetch();
    mount(fetch, ['clips-changed', 'quick-shown']);
    await settle();
    expect(listenerCount('clips-changed')).toBe(1);
    expect(listenerCount('quick-shown')).toBe(1);

    emit('clips-changed'); // starts the 80 ms timer
    const before = lastToastId();
    unmount();
    expect(listenerCount('clips-changed')).toBe(0);
    expect(listenerCount('quick-shown')).toBe(0);
    await wait(500);
    expect(fetch).toHaveBeenCalledTimes(1);

    calls[0].reject('Too late');
    await settle();
    expect(newToasts(before)).toEqual([]);
  });

  it('a view that goes away before its subscriptions complete ends with none', async () => {
    const { fetch } = controlledFetch();
    mount(fetch, ['clips-changed', 'snippets-changed', 'state-changed']);
    unmount(); // the subscriptions are still on their way
    await settle();
    expect(listenerCount('clips-changed')).toBe(0);
    expect(listenerCount('snippets-changed')).toBe(0);
    expect(listenerCount('state-changed')).toBe(0);
    emit('clips-changed');
    await wait(500);
    expect(fetch).toHaveBeenCalledTimes(1);
  });
});
