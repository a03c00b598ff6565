import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { errorText } from './act';
import { onEvent, type EventName } from './events';
import { takeArrived, takePrefetched, type Arrived } from './prefetch';
import { showToast } from './toasts';
import { isQuick } from './window';

/** Events are gathered for this long after the last one before the value is fetched again. */
export const REFRESH_DELAY_MS = 80;

export interface LiveValue<T> {
  /** Undefined until the first result has arrived. */
  value: T | undefined;
  reload: () => void;
}

/**
 * One value fetched from the back end and kept fresh: fetched on start, on `reload`, when any of
 * `deps` changes, and 80 ms after the last of a burst of `events` (in the main window's page,
 * once it is shown when the events came while it was hidden). Only the latest fetch counts;
 * while it runs the old value stays on show, and a failure keeps it and shows an error toast.
 *
 * `initial` may give a value that has already arrived (a prefetched answer): the first render
 * shows it and it is not fetched again on start, unless one of `events` made it stale.
 */
export function liveQuery<T>(
  fetch: () => Promise<T>,
  events: readonly EventName[],
  deps: readonly unknown[],
  initial?: () => Arrived<T> | undefined,
): LiveValue<T> {
  const [first] = useState(() => initial?.());
  const firstRef = useRef(first);
  const [value, setValue] = useState<T | undefined>(first?.value);
  const fetchRef = useRef(fetch);
  fetchRef.current = fetch;
  const latest = useRef(0);
  const alive = useRef(true);

  const reload = useCallback(() => {
    const ticket = ++latest.current;
    const current = () => alive.current && ticket === latest.current;
    fetchRef.current().then(
      (result) => {
        if (current()) setValue(() => result);
      },
      (error) => {
        if (current()) showToast(errorText(error), 'error');
      },
    );
  }, []);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  // Before the frame is painted rather than after it: a search typed goes out at once instead
  // of a frame later, which was half of a key's time to its new rows.
  useLayoutEffect(() => {
    // Started with a value that had arrived: the events effect below decides.
    if (firstRef.current) return;
    reload();
  }, deps);

  const eventKey = events.join(' ');
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    let stale = false;
    // The main window's page lives hidden for days while copies keep coming; fetching and
    // drawing its lists again for each one only piles up garbage, so it catches up once when
    // shown. The quick window's list must be current the moment it is shown.
    const defer = !isQuick;
    const restart = () => {
      clearTimeout(timer);
      if (defer && document.visibilityState === 'hidden') {
        stale = true;
        return;
      }
      timer = setTimeout(reload, REFRESH_DELAY_MS);
    };
    const shown = () => {
      if (!stale || document.visibilityState === 'hidden') return;
      stale = false;
      reload();
    };
    const unsubscribes = events.map((name) => onEvent(name, restart));
    document.addEventListener('visibilitychange', shown);
    // Subscribed now: the first value needs no more watching, and is fetched anew if an event
    // came between its arrival and here.
    const started = firstRef.current;
    firstRef.current = undefined;
    if (started) {
      started.release();
      if (started.stale) reload();
    }
    return () => {
      clearTimeout(timer);
      document.removeEventListener('visibilitychange', shown);
      for (const unsubscribe of unsubscribes) unsubscribe();
    };
  }, [eventKey, reload]);

  return { value, reload };
}

/** A live value whose first answer may have been prefetched under `key` (prefetch.ts). */
export function prefetchedLiveQuery<T>(
  key: string,
  fetch: () => Promise<T>,
  events: readonly EventName[],
  deps: readonly unknown[],
): LiveValue<T> {
  return liveQuery(() => takePrefetched<T>(key) ?? fetch(), events, deps, () => takeArrived<T>(key));
}
