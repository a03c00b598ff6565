// Ctrl+C in the page: WebKit's own copy puts its custom pasteboard data on the clipboard (the
// page's origin, and nothing else when no text is selected), which pastes as nothing elsewhere.
// So the page copies itself: the text selected in a field or on the page, as plain text through
// the back end; with no text selected, nothing here (the history view copies its selected clip).
import { api } from './api';

export interface CopyPress {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** Ctrl+C (also with the Windows key) or Ctrl+Insert, without Alt or Shift. */
export function isCopyKey(press: CopyPress): boolean {
  if (!(press.ctrlKey || press.metaKey) || press.altKey || press.shiftKey) return false;
  return press.key === 'c' || press.key === 'C' || press.code === 'KeyC' || press.key === 'Insert';
}

/** The text a copy takes: the selection of a text field (never of a password field), else the
 * page's selection; empty when nothing is selected. */
export function selectedText(target: EventTarget | null, doc: Document = document): string {
  if (target instanceof HTMLTextAreaElement || (target instanceof HTMLInputElement && target.type !== 'password')) {
    const { selectionStart: start, selectionEnd: end, value } = target;
    if (start !== null && end !== null && end > start) return value.slice(start, end);
    return '';
  }
  if (target instanceof HTMLInputElement) return '';
  return doc.getSelection()?.toString() ?? '';
}

/** Takes Ctrl+C and the context menu's Copy away from WebKit, for the life of the page. */
export function installCopyKey(copy: (text: string) => unknown = (text) => api.copyText(text).catch(() => {})): void {
  const copySelection = (target: EventTarget | null) => {
    const text = selectedText(target);
    if (text !== '') copy(text);
  };
  // In the capture phase, before the views' own key handlers, which still see the press.
  window.addEventListener(
    'keydown',
    (e) => {
      if (!isCopyKey(e)) return;
      e.preventDefault();
      copySelection(e.target);
    },
    true,
  );
  window.addEventListener('copy', (e) => {
    e.preventDefault();
    copySelection(document.activeElement);
  });
}
