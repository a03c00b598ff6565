import { shortcutKeys } from '../../lib/format';
import { KeyCap } from '../KeyCap/KeyCap';
import './Shortcut.css';

/** A shortcut such as "Ctrl+Alt+V" as a row of key caps. */
export function Shortcut({ accel }: { accel: string }) {
  return (
    <span class="shortcut" aria-label={shortcutKeys(accel).join(' ')}>
      {shortcutKeys(accel).map((key, i) => (
        <KeyCap key={i}>{key}</KeyCap>
      ))}
    </span>
  );
}
