// The window's toast list: at most three at once, each leaving by itself after a while.

export type ToastTone = 'ok' | 'error';

export interface Toast {
  id: number;
  text: string;
  tone: ToastTone;
}

export const TOAST_MS: Record<ToastTone, number> = { ok: 2200, error: 5000 };

export interface ToastList {
  show(text: string, tone?: ToastTone): void;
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
    show(text, tone = 'ok') {
      const toast: Toast = { id: nextId++, text, tone };
      // The two newest stay beside the new one; a fourth pushes the oldest out at once.
      set([...toasts.slice(-2), toast]);
      setTimeout(() => {
        if (toasts.includes(toast)) set(toasts.filter((t) => t !== toast));
      }, TOAST_MS[tone]);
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

export function showToast(text: string, tone: ToastTone = 'ok'): void {
  toasts.show(text, tone);
}
