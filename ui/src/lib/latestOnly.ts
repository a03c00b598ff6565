// The back end runs commands one at a time, so searches sent on every key press queue up behind
// each other: typing "invoice" quickly would run seven searches before the one that counts.
// `latestOnly` lets one call run at a time and keeps only the newest of those that arrive
// meanwhile; each one it passes over is rejected with SUPERSEDED, an answer that nobody waits
// for any more, since a newer call has started (the live value drops it without a toast).
// Pure, no Preact.

export const SUPERSEDED = 'superseded by a newer request';

export function latestOnly<A, T>(run: (arg: A) => Promise<T>): (arg: A) => Promise<T> {
  let busy = false;
  let waiting: { arg: A; resolve: (value: T) => void; reject: (error: unknown) => void } | null = null;

  const start = (arg: A, resolve: (value: T) => void, reject: (error: unknown) => void) => {
    busy = true;
    const settle = () => {
      busy = false;
      const next = waiting;
      waiting = null;
      if (next) start(next.arg, next.resolve, next.reject);
    };
    let running: Promise<T>;
    try {
      running = run(arg);
    } catch (error) {
      running = Promise.reject(error);
    }
    running.then(
      (value) => {
        resolve(value);
        settle();
      },
      (error) => {
        reject(error);
        settle();
      },
    );
  };

  return (arg) =>
    new Promise<T>((resolve, reject) => {
      if (!busy) {
        start(arg, resolve, reject);
        return;
      }
      waiting?.reject(SUPERSEDED);
      waiting = { arg, resolve, reject };
    });
}
