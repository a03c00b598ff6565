// The window's toast list: at most three at once, each leaving by itself after a while.

export type ToastTone = 'ok' | 'error';

/** A button on a toast: pressing it runs `run` and takes the toast away. */
export interface ToastAction {
  label: string;
  run: () => void;
}

export interface Toast {
  id: number;
  text: string;
  tone: ToastTone;
  action?: ToastAction;
}

export const TOAST_MS: Record<ToastTone, number> = { ok: 2200, error: 5000 };
/** A toast with a button stands as long as the back end keeps what the button needs: a
 * deletion's undo lasts 5 s. */
export const ACTION_TOAST_MS = 5000;

export interface ToastList {
  show(text: string, tone?: ToastTone, action?: ToastAction): void;
  /** Runs a toast's action and takes the toast away; does nothing once it has gone. */
  act(id: number): void;
  current(): readonly Toast[];
  /** Calls `listener` after every change; gives back the function that stops it. */
  subscribe(listener: (toasts: readonly Toast[]) => void): () => void;
}

export function createToastList(): ToastList {
  let toasts: readonly Toast[] = [];
  let nextId = 1;
  const listeners = new Set<(toasts: readonly Toast[]) => void>();

  const set = (next: readonly Toast[]) => {
    toasts = next;
    for (const listener of [...listeners]) listener(toasts);
  };

  return {
    show(text, tone = 'ok', action) {
      const toast: Toast = action ? { id: nextId++, text, tone, action } : { id: nextId++, text, tone };
      // A newer action toast stands for what the older one offered (a second deletion
      // replaces the first one's undo); the two newest stay beside the new one, and a fourth
      // pushes the oldest out at once.
      const kept = action ? toasts.filter((t) => !t.action) : toasts;
      set([...kept.slice(-2), toast]);
      setTimeout(
        () => {
          if (toasts.includes(toast)) set(toasts.filter((t) => t !== toast));
        },
        action ? ACTION_TOAST_MS : TOAST_MS[tone],
      );
    },
    act(id) {
      const toast = toasts.find((t) => t.id === id);
      if (!toast?.action) return;
      set(toasts.filter((t) => t !== toast));
      toast.action.run();
    },
    current: () => toasts,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}

/** This window's toasts. */
export const toasts = createToastList();

export function showToast(text: string, tone: ToastTone = 'ok', action?: ToastAction): void {
  toasts.show(text, tone, action);
}
