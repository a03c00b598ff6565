import { describe, expect, it } from 'vitest';
import { emptyText, searchPlaceholder, stepTab } from './quickTabs';

describe('the tab ring', () => {
  it.each([
    ['recent', 1, 'pinned'],
    ['pinned', 1, 'snippets'],
    ['snippets', 1, 'recent'],
    ['recent', -1, 'snippets'],
    ['snippets', -1, 'pinned'],
    ['pinned', -1, 'recent'],
  ] as const)('from %s by %i: %s', (tab, step, expected) => {
    expect(stepTab(tab, step)).toBe(expected);
  });

  it('comes back to "recent" after three steps', () => {
    expect(stepTab(stepTab(stepTab('recent', 1), 1), 1)).toBe('recent');
  });
});

describe('texts by tab', () => {
  it.each([
    ['recent', '', 'Copy something first'],
    ['pinned', '', 'Nothing pinned yet'],
    ['snippets', '', 'No snippets yet'],
    ['recent', 'x', 'Nothing matches'],
    ['pinned', ' ', 'Nothing matches'],
    ['snippets', 'x', 'Nothing matches'],
  ] as const)('the empty list on %s with %j', (tab, search, expected) => {
    expect(emptyText(tab, search)).toBe(expected);
  });

  it.each([
    ['recent', 'Search what you’ve copied…'],
    ['pinned', 'Search what you’ve copied…'],
    ['snippets', 'Find a snippet…'],
  ] as const)('the placeholder on %s', (tab, expected) => {
    expect(searchPlaceholder(tab)).toBe(expected);
  });
});
