import { useEffect, useState } from 'preact/hooks';
import { toasts as windowToasts, type Toast, type ToastList, type ToastTone } from '../../lib/toasts';
import { Icon } from '../Icon/Icon';
import './ToastStack.css';

/**
 * The words of the toasts of one tone, for screen readers. The region is in the page from the
 * start and never made anew, and each toast adds a line of its own to it: a region made
 * together with its first words, or one whose words are replaced by the same words, is not
 * announced. Successes wait for a pause in speech; errors interrupt it.
 */
function LiveRegion({ tone, shown }: { tone: ToastTone; shown: readonly Toast[] }) {
  const error = tone === 'error';
  return (
    <div
      class="sr-only"
      // No "alert" role for errors: WebKit does not tell screen readers of what is added to an
      // alert, but it does for any live region, and an assertive one interrupts all the same.
      role={error ? undefined : 'status'}
      aria-live={error ? 'assertive' : 'polite'}
      aria-relevant="additions"
      data-live={tone}
    >
      {shown
        .filter((toast) => toast.tone === tone)
        .map((toast) => (
          <p key={toast.id}>{toast.text}</p>
        ))}
    </div>
  );
}

/** Whether a key is Ctrl+Z alone (the undo key), on any keyboard layout. */
function isUndoKey(event: KeyboardEvent): boolean {
  return event.ctrlKey && !event.shiftKey && !event.altKey && !event.metaKey && event.key.toLowerCase() === 'z';
}

/** The button of the newest toast that has one, for a window that brings the focus to it by a key. */
export function toastButton(): HTMLButtonElement | null {
  const buttons = document.querySelectorAll<HTMLButtonElement>('.toasts .toast-action');
  return buttons.length > 0 ? buttons[buttons.length - 1] : null;
}

/** Whether an element is one of the toasts' buttons. */
export function isToastButton(element: EventTarget | null): boolean {
  return element instanceof Element && element.matches('.toasts .toast-action');
}

/**
 * The window's toasts, oldest on top, at the bottom centre above everything. What they say
 * reaches screen readers through the two live regions beside them (a dialog's inert
 * background leaves them alone), so the drawn words stay out of the accessibility tree; a
 * toast's button ("Undo") is in it. While a toast offers "Undo", Ctrl+Z presses it, wherever
 * the focus is.
 */
export function ToastStack({ list = windowToasts }: { list?: ToastList }) {
  const [shown, setShown] = useState(list.current());
  useEffect(() => {
    setShown(list.current());
    return list.subscribe(setShown);
  }, [list]);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.isComposing || !isUndoKey(event)) return;
      const undo = [...list.current()].reverse().find((t) => t.action?.label === 'Undo');
      if (!undo) return;
      event.preventDefault();
      list.act(undo.id);
    };
    // Before the page's own keys, so that no other Ctrl+Z handling sees it first.
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [list]);

  return (
    <>
      {/* Out of the accessibility tree, but for a toast's button while one stands. */}
      <div class="toasts" aria-hidden={shown.some((toast) => toast.action) ? undefined : 'true'}>
        {shown.map((toast) => (
          <div key={toast.id} class={`toast ${toast.tone}`}>
            <Icon name={toast.tone === 'error' ? 'triangle-alert' : 'circle-check'} size={16} />
            <span aria-hidden="true">{toast.text}</span>
            {toast.action && (
              <button
                type="button"
                class="toast-action"
                aria-keyshortcuts={toast.action.label === 'Undo' ? 'Control+Z' : undefined}
                onClick={() => list.act(toast.id)}
              >
                {toast.action.label}
              </button>
            )}
          </div>
        ))}
      </div>
      <div class="live-regions" data-stays-live>
        <LiveRegion tone="ok" shown={shown} />
        <LiveRegion tone="error" shown={shown} />
      </div>
    </>
  );
}
