import { describe, expect, it } from 'vitest';
import { KINDS } from '../../lib/format';
import { kindCounts, recordingOf, recordingTitle, shownCount } from './sidebar';

describe('recording state', () => {
  const settings = (paused: boolean) => ({ paused }) as never;
  it.each([
    ['locked', true, 'locked'],
    ['locked', false, 'locked'],
    ['unlocked', true, 'paused'],
    ['off', false, 'recording'],
  ] as const)('vault %s, paused %s: %s', (vault, paused, state) => {
    expect(recordingOf({ vault, settings: settings(paused) })).toBe(state);
  });

  it('offers to start again only while paused', () => {
    expect([recordingTitle('paused'), recordingTitle('recording'), recordingTitle('locked')]).toEqual([
      'Start recording again',
      'Pause recording',
      'Pause recording',
    ]);
  });
});

describe('counts', () => {
  it.each([
    [undefined, null],
    [0, null],
    [1, '1'],
    [12345, '12,345'],
  ])('count %j shows %j', (count, shown) => {
    expect(shownCount(count)).toBe(shown);
  });

  it('lists every kind in order, 0 for kinds no clip has', () => {
    const counts = kindCounts([['code', 4], ['link', 2]]);
    expect(counts.map((k) => k.kind)).toEqual(KINDS.map((k) => k.kind));
    expect(counts.map((k) => k.count)).toEqual([2, 0, 4, 0, 0, 0, 0, 0, 0]);
    expect(kindCounts(undefined).every((k) => k.count === 0)).toBe(true);
  });
});
