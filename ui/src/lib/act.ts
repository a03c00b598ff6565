import { showToast } from './toasts';

/** The text shown for a failed command: back-end errors are already sentences for the user. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return JSON.stringify(error) ?? String(error);
}

/**
 * Waits for a command and reports the outcome as a toast. Gives back the command's result, or
 * undefined when it failed (a command's own result is never undefined: "no result" is null).
 * Never throws.
 */
export async function act<T>(command: Promise<T>, successText?: string): Promise<T | undefined> {
  try {
    const result = await command;
    if (successText) showToast(successText, 'ok');
    return result;
  } catch (error) {
    showToast(errorText(error), 'error');
    return undefined;
  }
}
