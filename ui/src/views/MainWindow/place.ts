import { KINDS } from '../../lib/format';
import type { Filter } from '../History/history';
import type { View } from './Sidebar';

/** Where the main window is: its view and the history's filter. */
export interface Place {
  view: View;
  filter: Filter;
}

export const START: Place = { view: 'history', filter: 'all' };

const VIEWS: readonly View[] = ['history', 'snippets', 'settings'];

function isFilter(value: unknown): value is Filter {
  if (value === 'all' || value === 'pinned' || value === 'today') return true;
  if (typeof value !== 'object' || value === null) return false;
  const keys = Object.keys(value);
  if (keys.length !== 1) return false;
  const { kind, folder } = value as { kind?: unknown; folder?: unknown };
  if (keys[0] === 'kind') return KINDS.some((k) => k.kind === kind);
  return keys[0] === 'folder' && Number.isSafeInteger(folder) && (folder as number) > 0;
}

/**
 * The place as the page's address keeps it: the back end may load the page again while the
 * window is hidden (a fresh web process), and the window should come back where the user left it.
 */
export function placeToHash(place: Place): string {
  if (place.view === START.view && place.filter === START.filter) return '';
  return '#' + encodeURIComponent(JSON.stringify(place));
}

/** The place an address keeps, or the start for anything else. */
export function placeFromHash(hash: string): Place {
  if (!hash.startsWith('#') || hash.length < 2) return START;
  let value: unknown;
  try {
    value = JSON.parse(decodeURIComponent(hash.slice(1)));
  } catch {
    return START;
  }
  if (typeof value !== 'object' || value === null) return START;
  const { view, filter } = value as { view?: unknown; filter?: unknown };
  if (!VIEWS.includes(view as View) || !isFilter(filter)) return START;
  return { view: view as View, filter };
}
