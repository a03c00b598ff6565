/**
 * The main window's first complete view: its list, or the lock screen. The desktop shell keeps
 * the window off the screen until the page has drawn it (it waits for the promise
 * `window.__fennimarFirstView`), so that the first frame anyone sees is not an empty one.
 */
let resolveFirstView: () => void = () => {};
let marked = false;

const firstView = new Promise<void>((resolve) => {
  resolveFirstView = resolve;
});

if (typeof window !== 'undefined') {
  (window as { __fennimarFirstView?: Promise<void> }).__fennimarFirstView = firstView;
}

/** The view is in the document; only the first call counts. */
export function markFirstView(): void {
  if (!marked) performance.mark('first view');
  marked = true;
  resolveFirstView();
}

/** Whether the first view is already in place (a view made later is not the first one). */
export function firstViewMarked(): boolean {
  return marked;
}
