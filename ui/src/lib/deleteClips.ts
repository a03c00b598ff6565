import { act } from './act';
import { api } from './api';
import { showToast } from './toasts';

/**
 * Deletes clips and says so with a toast that can undo it for as long as the back end keeps
 * them (5 s); Ctrl+Z does the same meanwhile. A failure shows its error toast instead. The undo
 * names the clips: the back end keeps only the last deletion, which may since have been made in
 * the other window, and that one this window's button must not bring back.
 */
export async function deleteClips(ids: number[]): Promise<void> {
  const deleted = await act(api.remove(ids));
  if (deleted === undefined) return;
  showToast('Deleted', 'ok', { label: 'Undo', run: () => void act(api.undoDelete(ids)) });
}
