// The sidebar's rules that need no page: the recording state and the counts beside entries.
import { KINDS, type ClipKind } from '../../lib/format';
import type { AppInfo } from '../../lib/types';

export type Recording = 'locked' | 'paused' | 'recording';

export function recordingOf(info: Pick<AppInfo, 'vault' | 'settings'>): Recording {
  if (info.vault === 'locked') return 'locked';
  return info.settings.paused ? 'paused' : 'recording';
}

export const RECORDING_LABEL: Record<Recording, string> = {
  locked: 'Locked · not recording',
  paused: 'Paused',
  recording: 'Recording copies',
};

export const RECORDING_ICON: Record<Recording, string> = { locked: 'lock', paused: 'play', recording: 'pause' };

export function recordingTitle(state: Recording): string {
  return state === 'paused' ? 'Start recording again' : 'Pause recording';
}

/** The count beside a history or kind entry: shown only when it is a number other than 0. */
export function shownCount(count: number | undefined): string | null {
  return typeof count === 'number' && count !== 0 ? count.toLocaleString() : null;
}

/** Every kind in the sidebar's order with its count from the statistics (0 when missing). */
export function kindCounts(byKind: readonly [string, number][] | undefined): { kind: ClipKind; plural: string; count: number }[] {
  const counts = new Map(byKind ?? []);
  return KINDS.map((k) => ({ kind: k.kind, plural: k.plural, count: counts.get(k.kind) ?? 0 }));
}
