import { describe, expect, it } from 'vitest';
import type { SyncStatus } from '../../lib/types';
import { deviceLines, folderReady, passphraseReady, syncSummary } from './syncModel';

const status = (over: Partial<SyncStatus> = {}): SyncStatus => ({
  on: true,
  folder: '/home/me/Sync',
  devices: [],
  lastError: null,
  waiting: null,
  rejoin: null,
  lastSync: null,
  skipped: [],
  ...over,
});

describe('syncModel', () => {
  it.each([
    ['/home/me/Sync', true],
    ['  /srv/share ', true],
    ['Sync', false],
    ['~/Sync', false],
    ['', false],
  ])('folder %j is ready: %s', (folder, ready) => expect(folderReady(folder)).toBe(ready));

  it.each([
    ['1234567', false],
    ['12345678', true],
    // Eight letters outside the basic plane are sixteen UTF-16 units, and still eight characters.
    ['😀😀😀😀😀😀😀', false],
    ['😀😀😀😀😀😀😀😀', true],
  ])('passphrase %j is ready: %s', (passphrase, ready) => expect(passphraseReady(passphrase)).toBe(ready));

  it('names each other computer with when it was last heard from', () => {
    const now = Date.UTC(2027, 0, 3, 12);
    expect(deviceLines(status({ devices: [{ name: 'desk', lastHeard: now - 5 * 60000 }, { name: '', lastHeard: now }] }), now)).toEqual([
      'desk, last heard from 5 min ago',
      'A computer, last heard from just now',
    ]);
  });

  it('says who is in step, that none wrote yet, or why it waits', () => {
    expect(syncSummary(status())).toBe('No other computer has written to the folder yet.');
    expect(syncSummary(status({ devices: [{ name: 'a', lastHeard: 0 }, { name: 'b', lastHeard: 0 }] }))).toBe('In step with 2 other computers.');
    expect(syncSummary(status({ waiting: 'Sync waits until Fennimar is unlocked' }))).toBe('Sync waits until Fennimar is unlocked');
    expect(syncSummary(status({ rejoin: 'Another computer turned sync on at the same time.', devices: [{ name: 'a', lastHeard: 0 }] }))).toBe(
      'Sync waits for the passphrase.',
    );
  });
});
