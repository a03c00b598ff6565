import { render } from 'preact';
import { kindInfo } from '../../lib/format';
import { styleAttribute } from '../../lib/styleAttribute';
import { Icon } from '../Icon/Icon';
import './KindChip.css';

interface KindChipProps {
  /** A clip kind, or "snippet" for a snippet. */
  kind: string;
  size?: number;
}

// Each icon outline a chip shows, drawn once and then cloned into every chip that shows it:
// a list makes chips by the hundred as a search is typed, and drawing an outline's paths anew
// for each cost a quarter of the time it took to make a row.
const outlines = new Map<string, Element>();
const shown = new WeakMap<Element, string>();

function outline(icon: string, size: number): Element {
  const key = `${icon} ${size}`;
  let drawn = outlines.get(key);
  if (!drawn) {
    const holder = document.createElement('span');
    render(<Icon name={icon} size={size} strokeWidth={2.2} />, holder);
    drawn = holder.firstElementChild!;
    outlines.set(key, drawn);
  }
  return drawn;
}

/** A square in the kind's colour holding the kind's icon. */
export function KindChip({ kind, size = 30 }: KindChipProps) {
  const snippet = kind === 'snippet';
  const info = kindInfo(kind);
  const colour = snippet ? 'snippet' : info.kind;
  const icon = snippet ? 'sparkles' : info.icon;
  const iconSize = Math.round(size * 0.52);
  // Its size as the style attribute: a list makes and removes chips by the hundred.
  const sized = styleAttribute({ width: `${size}px`, height: `${size}px` });
  const key = `${icon} ${iconSize}`;
  // The chip holds nothing the renderer draws, so the outline put into it stays its own.
  const fill = (element: Element | null) => {
    sized(element);
    if (!element || shown.get(element) === key) return;
    element.replaceChildren(outline(icon, iconSize).cloneNode(true));
    shown.set(element, key);
  };
  return <span class={`kind-chip k-${colour}`} ref={fill} aria-hidden="true" />;
}
