import { countLabel, relativeTime } from '../../lib/format';
import type { SyncStatus } from '../../lib/types';

/** The two steps of turning sync on: the folder, then the passphrase. */
export type SyncStep = 'folder' | 'passphrase';

export const SYNC_MIN_PASSPHRASE = 8;

/** A folder the back end can take: a path from the root of the file system. */
export function folderReady(folder: string): boolean {
  return folder.trim().startsWith('/');
}

/** Counted in characters as the back end counts them (code points, not UTF-16 units). */
export function passphraseReady(passphrase: string): boolean {
  return [...passphrase].length >= SYNC_MIN_PASSPHRASE;
}

/** One line per other computer: its name and when it was last heard from. */
export function deviceLines(status: SyncStatus, now: number): string[] {
  return status.devices.map((d) => `${d.name || 'A computer'}, last heard from ${relativeTime(d.lastHeard, now)}`);
}

/** What the view says under the folder: the others, or that none has written yet. */
export function syncSummary(status: SyncStatus): string {
  if (status.waiting) return status.waiting;
  if (status.rejoin) return 'Sync waits for the passphrase.';
  if (status.devices.length === 0) return 'No other computer has written to the folder yet.';
  return `In step with ${countLabel(status.devices.length, 'other computer')}.`;
}
