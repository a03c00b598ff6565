// The quick window's keys: which action a key press asks for. Pure, no Preact; the view
// carries the action out and suppresses the key's default action whenever there is one.
import { keyName } from '../../lib/keys';

/** The parts of a keyboard event the rules read. */
export interface QuickKey {
  key: string;
  code?: string;
  shiftKey?: boolean;
  ctrlKey?: boolean;
  altKey?: boolean;
  metaKey?: boolean;
}

export type QuickKeyAction =
  /** Escape with a search text: empty it (the highlight stays). */
  | { type: 'clear-search' }
  /** Escape with an empty search text. */
  | { type: 'hide' }
  | { type: 'move'; step: 1 | -1 }
  /** Enter (paste wanted) or Shift+Enter (copy only): the current entry; with Alt, as plain text. */
  | { type: 'choose'; paste: boolean; plain: boolean }
  | { type: 'tab'; step: 1 | -1 }
  /** Ctrl, Alt or Super with 1 to 9: the entry at that position (0-based), with paste wanted. */
  | { type: 'pick'; index: number }
  /** Shift+Delete: the current entry out of the history, when it is a clip. Delete and
   * Backspace alone edit the search text, where the focus sits. */
  | { type: 'delete' }
  /** F6: between the search field and the button of the toast that stands (its "Undo"). */
  | { type: 'toast' };

/** The digit 1 to 9 of a key, from its place on the keyboard when known. */
function digit(event: QuickKey): number | null {
  const fromCode = /^(?:Digit|Numpad)([1-9])$/.exec(event.code ?? '');
  if (fromCode) return Number(fromCode[1]);
  if (!event.code && /^[1-9]$/.test(event.key)) return Number(event.key);
  return null;
}

/**
 * The action a key press asks for, or null for a key that is typing (it goes to the search
 * field) or that the quick window leaves alone. Every key with an action has its default
 * action suppressed, also when the action then finds nothing to do.
 */
export function quickKeyAction(event: QuickKey, searchEmpty: boolean): QuickKeyAction | null {
  switch (keyName(event)) {
    case 'Escape':
      return searchEmpty ? { type: 'hide' } : { type: 'clear-search' };
    case 'ArrowDown':
      return { type: 'move', step: 1 };
    case 'ArrowUp':
      return { type: 'move', step: -1 };
    case 'Enter':
      return { type: 'choose', paste: !event.shiftKey, plain: event.altKey === true };
    case 'Tab':
      return { type: 'tab', step: event.shiftKey ? -1 : 1 };
    case 'Delete':
      if (event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey) return { type: 'delete' };
      return null;
    case 'F6':
      return { type: 'toast' };
  }
  if (event.ctrlKey || event.altKey || event.metaKey) {
    const n = digit(event);
    if (n !== null) return { type: 'pick', index: n - 1 };
  }
  return null;
}

/** A key that types a character into the search field: one character, no Ctrl, Alt or Super. */
export function isTyping(event: QuickKey): boolean {
  return [...event.key].length === 1 && !event.ctrlKey && !event.altKey && !event.metaKey;
}
