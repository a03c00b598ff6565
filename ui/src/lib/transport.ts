// The one place that knows how the page reaches the back end.
//
// Commands: the host page object `window.webkit.messageHandlers.ipc` takes `{cmd, args}` through
// `postMessage` and returns a promise that resolves with the command's result as JSON text, which
// is parsed here, or rejects with its error text. Text rather than a value made by the host: for a
// list of 200 rows WebKit took 12 ms longer to carry the value than the text. Events: the host calls `window.__fennimarEvent(name, payload)`. The desktop shell
// provides both through WebKit; the browser tests provide the same two from their harness.

export interface IpcMessage {
  cmd: string;
  args: Record<string, unknown>;
}

interface IpcHandler {
  /** Resolves with the result's JSON text (nothing from a host that gives no result). */
  postMessage(message: IpcMessage): Promise<string | undefined>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { ipc?: IpcHandler } };
    __fennimarEvent?: (name: string, payload: unknown) => void;
  }
}

const NOT_CONNECTED = 'Fennimar’s back end isn’t connected to this page.';

/** Runs one back-end command; resolves with its JSON result (null for none). */
export function invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const ipc = window.webkit?.messageHandlers?.ipc;
  if (!ipc) return Promise.reject(NOT_CONNECTED);
  return Promise.resolve()
    .then(() => ipc.postMessage({ cmd, args }))
    .then((text) => (text === undefined ? null : JSON.parse(text)));
}

type Listener = (payload: unknown) => void;
const listeners = new Map<string, Set<Listener>>();

function deliver(name: string, payload: unknown): void {
  // A copy, so that a handler that unsubscribes does not disturb this delivery.
  for (const listener of [...(listeners.get(name) ?? [])]) listener(payload);
}

if (typeof window !== 'undefined') window.__fennimarEvent = deliver;

/**
 * Subscribes to a back-end event. The subscription is complete when the promise resolves, with
 * the function that undoes it; a host that must register subscriptions would do so here.
 */
export function listen(name: string, listener: Listener): Promise<() => void> {
  // Each subscription gets its own entry, so the same function may be subscribed twice.
  const entry: Listener = (payload) => listener(payload);
  return Promise.resolve().then(() => {
    let set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  });
}

/** How many subscriptions are live for an event; for tests. */
export function listenerCount(name: string): number {
  return listeners.get(name)?.size ?? 0;
}
