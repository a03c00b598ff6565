import { kindInfo } from '../../lib/format';
import { styleAttribute } from '../../lib/styleAttribute';
import { Icon } from '../Icon/Icon';
import './KindChip.css';

interface KindChipProps {
  /** A clip kind, or "snippet" for a snippet. */
  kind: string;
  size?: number;
}

/** A square in the kind's colour holding the kind's icon. */
export function KindChip({ kind, size = 30 }: KindChipProps) {
  const snippet = kind === 'snippet';
  const info = kindInfo(kind);
  const colour = snippet ? 'snippet' : info.kind;
  // Its size as the style attribute: a list makes and removes chips by the hundred.
  const sized = styleAttribute({ width: `${size}px`, height: `${size}px` });
  return (
    <span class={`kind-chip k-${colour}`} ref={sized} aria-hidden="true">
      <Icon name={snippet ? 'sparkles' : info.icon} size={Math.round(size * 0.52)} strokeWidth={2.2} />
    </span>
  );
}
