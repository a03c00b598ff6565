import { onEvent, type EventName } from './events';

/**
 * Commands started before the view that wants their answer exists, so that they run beside the
 * ones it waits for first (the main window's list is asked for together with the application
 * information, not after it has arrived). Each answer is taken once; an event that would make
 * it stale drops it, and the view then asks anew.
 */
interface Started {
  answer: Promise<unknown>;
  /** The answer, once it has arrived (and not failed). */
  arrived?: { value: unknown };
  /** An event made it stale. */
  stale: () => void;
  end: () => void;
}

/** An answer taken once it had arrived; events keep marking it stale until it is released. */
export interface Arrived<T> {
  value: T;
  stale: boolean;
  release: () => void;
}

const started = new Map<string, Started>();

export function prefetch(key: string, fetch: () => Promise<unknown>, staleOn: readonly EventName[] = []): void {
  started.get(key)?.end();
  const answer = fetch();
  // Nobody may take it: a failure is then no unhandled one.
  answer.catch(() => {});
  const unsubscribes: (() => void)[] = [];
  const entry: Started = {
    answer,
    stale: () => entry.end(),
    end: () => {
      if (started.get(key) === entry) started.delete(key);
      for (const unsubscribe of unsubscribes) unsubscribe();
    },
  };
  answer.then(
    (value) => {
      entry.arrived = { value };
    },
    () => {},
  );
  started.set(key, entry);
  for (const name of staleOn) unsubscribes.push(onEvent(name, () => entry.stale()));
}

/** The prefetched answer under this key, once; afterwards nothing. */
export function takePrefetched<T>(key: string): Promise<T> | undefined {
  const entry = started.get(key);
  entry?.end();
  return entry?.answer as Promise<T> | undefined;
}

/**
 * The prefetched answer under this key if it has already arrived, once, for a view to start
 * with; otherwise nothing, and the answer stays for `takePrefetched`. The events that would make
 * it stale are still watched for until the taker, subscribed to them itself, releases it.
 */
export function takeArrived<T>(key: string): Arrived<T> | undefined {
  const entry = started.get(key);
  if (!entry?.arrived) return undefined;
  started.delete(key);
  const taken: Arrived<T> = { value: entry.arrived.value as T, stale: false, release: entry.end };
  entry.stale = () => {
    taken.stale = true;
    entry.end();
  };
  return taken;
}
