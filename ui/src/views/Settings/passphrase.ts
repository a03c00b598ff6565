// The passphrase dialog's modes and the rules of its main button. No DOM, no Preact.

export type PassphraseMode = 'enable' | 'change' | 'disable';

export interface PassphraseDialogText {
  title: string;
  text: string | null;
  firstPlaceholder: string;
  /** The second field's placeholder and accessible name; null when the mode has none. */
  second: { placeholder: string; name: string } | null;
  button: string;
  success: string;
}

export const PASSPHRASE_DIALOGS: Record<PassphraseMode, PassphraseDialogText> = {
  enable: {
    title: 'Encrypt your history',
    text: 'At least 8 characters. A few random words is strong and easy to type. If you forget it, your history can’t be recovered.',
    firstPlaceholder: 'Passphrase',
    second: { placeholder: 'Same again', name: 'Repeat passphrase' },
    button: 'Encrypt',
    success: 'Your history is now encrypted',
  },
  change: {
    title: 'Change passphrase',
    text: null,
    firstPlaceholder: 'Current passphrase',
    second: { placeholder: 'New passphrase', name: 'New passphrase' },
    button: 'Change',
    success: 'Passphrase changed',
  },
  disable: {
    title: 'Turn encryption off',
    text: 'Everything is decrypted and stored as plain text again.',
    firstPlaceholder: 'Passphrase',
    second: null,
    button: 'Decrypt everything',
    success: 'Encryption turned off',
  },
};

/** Turning on: the repeat is typed and differs from the first. */
export function showsMismatch(mode: PassphraseMode, first: string, second: string): boolean {
  return mode === 'enable' && second !== '' && second !== first;
}

/**
 * The main button (and Enter in the second field) works when no command is under way, the first
 * field is filled, and, except when turning off, the second too, equal to the first when turning on.
 * The length rule is the back end's.
 */
export function canRun(mode: PassphraseMode, first: string, second: string, busy: boolean): boolean {
  if (busy || first === '') return false;
  if (mode === 'disable') return true;
  if (second === '') return false;
  return mode !== 'enable' || second === first;
}
