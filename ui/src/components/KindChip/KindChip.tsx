import { kindInfo } from '../../lib/format';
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
  return (
    <span class={`kind-chip k-${colour}`} style={{ width: `${size}px`, height: `${size}px` }} aria-hidden="true">
      <Icon name={snippet ? 'sparkles' : info.icon} size={Math.round(size * 0.52)} strokeWidth={2.2} />
    </span>
  );
}
