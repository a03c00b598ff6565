import type { ComponentChildren } from 'preact';
import { createPortal } from 'preact/compat';
import { useEffect, useId, useLayoutEffect, useRef } from 'preact/hooks';
import { keepTabWithin, makeBackgroundInert, tabStops } from '../../lib/focus';
import { Icon } from '../Icon/Icon';
import './Modal.css';

/** The id of the element the page keeps for its dialogs, beside its views. */
export const DIALOG_LAYER = 'dialog-layer';

/** Where the page's dialogs are drawn: put it beside the views, before the toast stack. */
export function DialogLayer() {
  return <div id={DIALOG_LAYER} />;
}

interface ModalProps {
  title: ComponentChildren;
  onClose: () => void;
  children: ComponentChildren;
}

/**
 * A dialog over a dimmed window. It closes on its close button, on Escape anywhere in the window,
 * and on a press that starts on the scrim; a press that began inside and ends outside keeps it.
 *
 * It holds the keyboard as a desktop dialog does: it takes the focus when it opens (its content
 * may have put it on a field already), Tab and Shift+Tab go round its own controls, the page
 * behind it is inert and hidden from screen readers, and the focus goes back to what had it
 * before (the button that opened it) when it closes.
 */
export function Modal({ title, onClose, children }: ModalProps) {
  const titleId = useId();
  const close = useRef(onClose);
  close.current = onClose;
  const dialog = useRef<HTMLDivElement>(null);

  // Listening from the moment the dialog is drawn, so an Escape pressed at once still closes it.
  useLayoutEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const root = document.getElementById('root');
    const restore = root && dialog.current ? makeBackgroundInert(root, dialog.current) : () => {};
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        close.current();
        return;
      }
      if (dialog.current) keepTabWithin(dialog.current, e);
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      restore();
      // Back where it was, once the page is no longer inert; a control that went meanwhile
      // leaves the focus to the page's own rescue.
      if (opener?.isConnected) opener.focus();
    };
  }, []);

  // After the content's own effects, which may have focused its first field.
  useEffect(() => {
    const el = dialog.current;
    if (!el || el.contains(document.activeElement)) return;
    const stops = tabStops(el.querySelector('.modal-body') ?? el);
    (stops[0] ?? el).focus();
  }, []);

  return createPortal(
    <div
      class="scrim"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) close.current();
      }}
    >
      {/* Not aria-modal: WebKit then leaves everything outside the dialog out of the tree, the
          live regions too, and a toast shown over a dialog would go unsaid. The page behind is
          inert and hidden from screen readers instead. */}
      <div class="modal" role="dialog" aria-labelledby={titleId} tabIndex={-1} ref={dialog}>
        <div class="modal-head">
          <h2 id={titleId}>{title}</h2>
          <button type="button" class="icon-btn" aria-label="Close" data-tip="Close" onClick={() => close.current()}>
            <Icon name="x" size={18} />
          </button>
        </div>
        <div class="modal-body">{children}</div>
      </div>
    </div>,
    // Beside the window's views and under its toasts, out of the view that opened it, so that
    // the whole view can be made inert.
    document.getElementById(DIALOG_LAYER) ?? document.body,
  );
}
