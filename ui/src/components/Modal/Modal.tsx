import type { ComponentChildren } from 'preact';
import { useId, useLayoutEffect, useRef } from 'preact/hooks';
import { Icon } from '../Icon/Icon';
import './Modal.css';

interface ModalProps {
  title: ComponentChildren;
  onClose: () => void;
  children: ComponentChildren;
}

/**
 * A dialog over a dimmed window. It closes on its close button, on Escape anywhere in the window,
 * and on a press that starts on the scrim; a press that began inside and ends outside keeps it.
 */
export function Modal({ title, onClose, children }: ModalProps) {
  const titleId = useId();
  const close = useRef(onClose);
  close.current = onClose;

  // Listening from the moment the dialog is drawn, so an Escape pressed at once still closes it.
  useLayoutEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        close.current();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div
      class="scrim"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) close.current();
      }}
    >
      <div class="modal" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <div class="modal-head">
          <h2 id={titleId}>{title}</h2>
          <button type="button" class="icon-btn" aria-label="Close" data-tip="Close" onClick={() => close.current()}>
            <Icon name="x" size={18} />
          </button>
        </div>
        <div class="modal-body">{children}</div>
      </div>
    </div>
  );
}
