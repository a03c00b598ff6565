import { onEvent, type EventName } from './events';

/**
 * Commands started before the view that wants their answer exists, so that they run beside the
 * ones it waits for first (the main window's list is asked for together with the application
 * information, not after it has arrived). Each answer is taken once; an event that would make
 * it stale drops it, and the view then asks anew.
 */
interface Started {
  answer: Promise<unknown>;
  end: () => void;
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
    end: () => {
      if (started.get(key) === entry) started.delete(key);
      for (const unsubscribe of unsubscribes) unsubscribe();
    },
  };
  started.set(key, entry);
  for (const name of staleOn) unsubscribes.push(onEvent(name, entry.end));
}

/** The prefetched answer under this key, once; afterwards nothing. */
export function takePrefetched<T>(key: string): Promise<T> | undefined {
  const entry = started.get(key);
  entry?.end();
  return entry?.answer as Promise<T> | undefined;
}
