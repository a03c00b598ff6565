import { useEffect, useState } from 'preact/hooks';
import { toasts as windowToasts, type ToastList } from '../../lib/toasts';
import { Icon } from '../Icon/Icon';
import './ToastStack.css';

/** The window's toasts, oldest on top, at the bottom centre above everything. */
export function ToastStack({ list = windowToasts }: { list?: ToastList }) {
  const [shown, setShown] = useState(list.current());
  useEffect(() => {
    setShown(list.current());
    return list.subscribe(setShown);
  }, [list]);

  return (
    <div class="toasts" role="status" aria-live="polite">
      {shown.map((toast) => (
        <div key={toast.id} class={`toast ${toast.tone}`}>
          <Icon name={toast.tone === 'error' ? 'triangle-alert' : 'circle-check'} size={16} />
          <span>{toast.text}</span>
        </div>
      ))}
    </div>
  );
}
