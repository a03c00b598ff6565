import { describe, expect, it } from 'vitest';
import { placeFromHash, placeToHash, START, type Place } from './place';

describe('the place kept in the address', () => {
  it.each<Place>([
    { view: 'history', filter: 'pinned' },
    { view: 'history', filter: 'today' },
    { view: 'history', filter: { kind: 'link' } },
    { view: 'history', filter: { folder: 12 } },
    { view: 'settings', filter: 'all' },
    { view: 'snippets', filter: { folder: 3 } },
  ])('comes back as it went: %j', (place) => {
    expect(placeFromHash(placeToHash(place))).toEqual(place);
  });

  it('keeps nothing for the start', () => {
    expect(placeToHash(START)).toBe('');
    expect(placeFromHash('')).toEqual(START);
  });

  it.each([
    '#',
    '#not json',
    '#%E0%A4%A',
    '#' + encodeURIComponent('"history"'),
    '#' + encodeURIComponent('null'),
    '#' + encodeURIComponent('{"view":"trash","filter":"all"}'),
    '#' + encodeURIComponent('{"view":"history","filter":"everything"}'),
    '#' + encodeURIComponent('{"view":"history","filter":{"kind":"spreadsheet"}}'),
    '#' + encodeURIComponent('{"view":"history","filter":{"folder":-1}}'),
    '#' + encodeURIComponent('{"view":"history","filter":{"folder":"1"}}'),
    '#' + encodeURIComponent('{"view":"history","filter":{"folder":1,"kind":"text"}}'),
    '#' + encodeURIComponent('{"view":"history"}'),
  ])('starts afresh for an address it did not write: %s', (hash) => {
    expect(placeFromHash(hash)).toEqual(START);
  });
});
