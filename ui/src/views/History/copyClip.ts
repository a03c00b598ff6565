import { act } from '../../lib/act';
import { api } from '../../lib/api';
import type { ClipRow } from '../../lib/types';

/** Puts a clip back on the clipboard from the main window, which never pastes. A locked row
 * cannot be copied. */
export function copyClip(row: ClipRow, plain = false): void {
  if (row.locked) return;
  act(api.copy(row.id, false, plain), row.kind === 'image' ? 'Picture copied' : plain ? 'Copied as plain text' : 'Copied');
}
