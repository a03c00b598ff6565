/** Whether a page address asks for the quick-paste window ("?window=quick"). */
export function readIsQuick(search: string): boolean {
  return new URLSearchParams(search).get('window') === 'quick';
}

/** This page is the quick-paste window. */
export const isQuick = typeof location !== 'undefined' && readIsQuick(location.search);
