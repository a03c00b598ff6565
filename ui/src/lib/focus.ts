// Where the keyboard focus may go, and keeping it somewhere visible. DOM only, no Preact.
import { keyName } from './keys';

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), ' +
  'textarea:not([disabled]), [tabindex]:not([tabindex="-1"]), [contenteditable="true"]';

/** Whether the element is drawn and not behind an inert part of the page. */
function reachable(el: Element): boolean {
  if (el.closest('[inert]')) return false;
  return el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
}

/** The elements inside `root` that Tab stops at, in document order. */
export function tabStops(root: ParentNode): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => el.tabIndex >= 0 && reachable(el));
}

/**
 * Tab and Shift+Tab go round within `root`: from its last stop to its first and back, instead of
 * leaving it (for a dialog: reaching the page behind it; for the page: leaving the web view for
 * a stop that shows nothing). Gives back whether the key was taken.
 */
export function keepTabWithin(root: ParentNode, event: KeyboardEvent): boolean {
  if (keyName(event) !== 'Tab' || event.ctrlKey || event.altKey || event.metaKey) return false;
  const stops = tabStops(root);
  if (stops.length === 0) return false;
  const at = stops.indexOf(document.activeElement as HTMLElement);
  const first = stops[0];
  const last = stops[stops.length - 1];
  let next: HTMLElement | null = null;
  if (at === -1) next = event.shiftKey ? last : first;
  else if (event.shiftKey && at === 0) next = last;
  else if (!event.shiftKey && at === stops.length - 1) next = first;
  if (!next) return false;
  event.preventDefault();
  next.focus();
  return true;
}

/**
 * When the focused control goes away (a removed tag, a button replaced by another, a pane made
 * anew), the web view leaves the focus nowhere and no ring shows. This puts it on the first stop
 * of the nearest part of the page that is still there, or else on the view's home (the element
 * marked `data-focus-home`). A focus taken away on purpose (blur) is left alone: the control
 * is then still in the page.
 */
export function keepFocusVisible(root: HTMLElement = document.body): () => void {
  let focused: Element | null = null;
  let parents: Element[] = [];
  const onFocus = (event: FocusEvent) => {
    if (!(event.target instanceof Element)) return;
    focused = event.target;
    parents = [];
    for (let el = focused.parentElement; el && el !== root; el = el.parentElement) parents.push(el);
  };
  const rescue = () => {
    const active = document.activeElement;
    if (active && active !== document.body) return;
    if (!focused || focused.isConnected) return;
    focused = null;
    for (const parent of parents) {
      if (!parent.isConnected) continue;
      const stop = tabStops(parent)[0];
      if (stop) {
        stop.focus();
        return;
      }
    }
    document.querySelector<HTMLElement>('[data-focus-home]')?.focus();
  };
  const observer = new MutationObserver(rescue);
  observer.observe(root, { childList: true, subtree: true, attributes: true, attributeFilter: ['disabled'] });
  document.addEventListener('focusin', onFocus);
  return () => {
    observer.disconnect();
    document.removeEventListener('focusin', onFocus);
  };
}

/**
 * Makes everything in `page` but `keep` inert and hidden from screen readers while a dialog is
 * open, and gives back the function that undoes it. The live regions (marked
 * `data-stays-live`) stay, so that a toast is still announced over a dialog.
 */
export function makeBackgroundInert(page: HTMLElement, keep: Element): () => void {
  const changed: { child: HTMLElement; hidden: string | null }[] = [];
  for (const child of [...page.children]) {
    if (!(child instanceof HTMLElement) || child.contains(keep) || child.hasAttribute('data-stays-live')) continue;
    if (child.inert) continue;
    changed.push({ child, hidden: child.getAttribute('aria-hidden') });
    child.inert = true;
    child.setAttribute('aria-hidden', 'true');
  }
  return () => {
    for (const { child, hidden } of changed) {
      child.inert = false;
      if (hidden === null) child.removeAttribute('aria-hidden');
      else child.setAttribute('aria-hidden', hidden);
    }
  };
}
