import { useEffect, useState } from 'preact/hooks';
import { toasts as windowToasts, type ToastList } from '../../lib/toasts';
import { Icon } from '../Icon/Icon';
import './ToastStack.css';

/** Whether a key is Ctrl+Z alone (the undo key), on any keyboard layout. */
function isUndoKey(event: KeyboardEvent): boolean {
  return event.ctrlKey && !event.shiftKey && !event.altKey && !event.metaKey && event.key.toLowerCase() === 'z';
}

/** The window's toasts, oldest on top, at the bottom centre above everything. While a toast
 * offers "Undo", Ctrl+Z presses it, wherever the focus is. */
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
    <div class="toasts" role="status" aria-live="polite">
      {shown.map((toast) => (
        <div key={toast.id} class={`toast ${toast.tone}`}>
          <Icon name={toast.tone === 'error' ? 'triangle-alert' : 'circle-check'} size={16} />
          <span>{toast.text}</span>
          {toast.action && (
            <button type="button" class="toast-action" onClick={() => list.act(toast.id)}>
              {toast.action.label}
            </button>
          )}
        </div>
      ))}
    </div>
  );
}
