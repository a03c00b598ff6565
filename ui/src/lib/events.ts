import { listen } from './transport';

export type EventName = 'clips-changed' | 'snippets-changed' | 'state-changed' | 'quick-shown';

/**
 * Subscribes to a back-end event and gives back at once the function that ends the subscription.
 * Subscribing completes later than this returns; ending it before then undoes it on completion.
 * Handlers get no arguments: every payload is ignored.
 */
export function onEvent(name: EventName, handler: () => void): () => void {
  let ended = false;
  let undo: (() => void) | null = null;
  listen(name, () => {
    if (!ended) handler();
  }).then((unlisten) => {
    if (ended) unlisten();
    else undo = unlisten;
  });
  return () => {
    if (ended) return;
    ended = true;
    undo?.();
  };
}
