// The quick window's three tabs and the texts that depend on the tab. Pure, no Preact.

export type QuickTab = 'recent' | 'pinned' | 'snippets';

/** The tabs in the order of the Tab-key ring. */
export const QUICK_TABS: readonly { tab: QuickTab; label: string }[] = [
  { tab: 'recent', label: 'Recent' },
  { tab: 'pinned', label: 'Pinned' },
  { tab: 'snippets', label: 'Snippets' },
];

/** The tab `step` places further round the ring recent, pinned, snippets (−1 goes back). */
export function stepTab(tab: QuickTab, step: 1 | -1): QuickTab {
  const n = QUICK_TABS.length;
  const at = QUICK_TABS.findIndex((t) => t.tab === tab);
  return QUICK_TABS[(((at + step) % n) + n) % n].tab;
}

export function searchPlaceholder(tab: QuickTab): string {
  return tab === 'snippets' ? 'Find a snippet…' : 'Search what you’ve copied…';
}

/** The text that stands in an empty list. */
export function emptyText(tab: QuickTab, search: string): string {
  if (search !== '') return 'Nothing matches';
  if (tab === 'pinned') return 'Nothing pinned yet';
  if (tab === 'snippets') return 'No snippets yet';
  return 'Copy something first';
}
