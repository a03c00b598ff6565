import type { ComponentChildren } from 'preact';
import './KeyCap.css';

/** One key as printed on a keyboard. */
export function KeyCap({ children }: { children: ComponentChildren }) {
  return <kbd class="kbd">{children}</kbd>;
}
