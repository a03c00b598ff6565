import type { ComponentChildren } from 'preact';
import './KeyCap.css';

interface KeyCapProps {
  children: ComponentChildren;
  /**
   * A hint on a control that names its key: left out of the control's accessible name, which
   * says the key in `aria-keyshortcuts` instead ("Copy", not "Copy ↵").
   */
  hint?: boolean;
}

/** One key as printed on a keyboard. */
export function KeyCap({ children, hint }: KeyCapProps) {
  return (
    <kbd class="kbd" aria-hidden={hint ? 'true' : undefined}>
      {children}
    </kbd>
  );
}
