import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import './Tooltip.css';

/** How long the pointer rests on a control before its tip shows. */
export const TIP_DELAY_MS = 500;

interface Tip {
  text: string;
  /** The middle of the control, which the tip stands centred under (or over). */
  centre: number;
  top: number;
  below: boolean;
}

/** The least room between a tip and the window's sides. */
const MARGIN = 8;

/** Whether the control is still in the page and not covered, by a dialog's scrim for one. */
function reachable(control: Element): boolean {
  if (!control.isConnected) return false;
  const box = control.getBoundingClientRect();
  const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
  return top !== null && control.contains(top);
}

/**
 * The window's tooltips, drawn by the page: a control names its tip in `data-tip`. The web
 * view's own tooltips (from `title`) are windows of their own, so they stood above a dialog's
 * scrim and stayed on screen after their control was gone. These go as soon as their control
 * is gone or covered, and on any press, key, scroll or wheel.
 */
export function TooltipLayer() {
  const [tip, setTip] = useState<Tip | null>(null);
  const shown = useRef<HTMLDivElement>(null);

  // Centred on its control, but never past the window's sides.
  useLayoutEffect(() => {
    const el = shown.current;
    if (!tip || !el) return;
    const width = el.offsetWidth;
    el.style.left = `${Math.max(MARGIN, Math.min(tip.centre - width / 2, window.innerWidth - MARGIN - width))}px`;
  }, [tip]);

  useEffect(() => {
    let target: Element | null = null;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // Watches for the control leaving the page, or a dialog covering it, while its tip is
    // pending or shown.
    const gone = new MutationObserver(() => {
      if (target && !reachable(target)) hide();
    });

    function hide() {
      clearTimeout(timer);
      gone.disconnect();
      target = null;
      setTip(null);
    }

    function show(control: Element) {
      const text = control.getAttribute('data-tip');
      if (!text || !reachable(control)) return hide();
      const box = control.getBoundingClientRect();
      // Below the control, or above it when the window ends too soon.
      const below = box.bottom + 40 < window.innerHeight;
      setTip({ text, centre: box.left + box.width / 2, top: below ? box.bottom + 6 : box.top - 6, below });
    }

    const onOver = (e: PointerEvent) => {
      const control = e.target instanceof Element ? e.target.closest('[data-tip]') : null;
      if (control === target) return;
      hide();
      if (!control) return;
      target = control;
      gone.observe(document.body, { childList: true, subtree: true });
      timer = setTimeout(() => show(control), TIP_DELAY_MS);
    };
    const onOut = (e: PointerEvent) => {
      const into = e.relatedTarget instanceof Element ? e.relatedTarget.closest('[data-tip]') : null;
      if (target && into !== target) hide();
    };

    document.addEventListener('pointerover', onOver);
    document.addEventListener('pointerout', onOut);
    const hiders: [EventTarget, string][] = [
      [document, 'pointerdown'],
      [document, 'keydown'],
      [document, 'wheel'],
      [document, 'scroll'],
      [window, 'blur'],
    ];
    for (const [on, name] of hiders) on.addEventListener(name, hide, true);
    return () => {
      hide();
      document.removeEventListener('pointerover', onOver);
      document.removeEventListener('pointerout', onOut);
      for (const [on, name] of hiders) on.removeEventListener(name, hide, true);
    };
  }, []);

  if (!tip) return null;
  return (
    <div ref={shown} class={`tooltip${tip.below ? '' : ' above'}`} role="tooltip" style={{ top: `${tip.top}px` }}>
      {tip.text}
    </div>
  );
}
