import { describe, expect, it } from 'vitest';
import type { Settings } from '../../lib/types';
import { PendingSettings } from './pendingSettings';
import { SETTINGS } from './settingsFixture';

/** A back end that answers each save only when the test says so, and stores what it took. */
function backEnd() {
  const sent: Settings[] = [];
  const answers: ((ok: boolean) => void)[] = [];
  let stored = SETTINGS;
  const pending = new PendingSettings(
    (record) =>
      new Promise<boolean>((done) => {
        sent.push(record);
        answers.push((ok) => {
          if (ok) stored = record;
          done(ok);
        });
      }),
  );
  pending.seen(SETTINGS);
  const flush = () => new Promise((done) => setTimeout(done, 0));
  return {
    pending,
    sent,
    stored: () => stored,
    /** Answers the oldest save still waiting, and lets the next one go out. */
    async answer(ok = true) {
      await flush();
      answers.shift()!(ok);
      await flush();
    },
    flush,
  };
}

describe('PendingSettings', () => {
  it('sends the saves one after the other, each with every change up to its own', async () => {
    const b = backEnd();
    const first = b.pending.change('launchAtLogin', true);
    const second = b.pending.change('startHidden', true);
    const third = b.pending.change('keepDays', 0);
    await b.flush();
    // the second goes out only once the first has been answered
    expect(b.sent).toEqual([{ ...SETTINGS, launchAtLogin: true }]);
    await b.answer();
    await b.answer();
    await b.answer();
    expect(await Promise.all([first, second, third])).toEqual([true, true, true]);
    expect(b.sent).toEqual([
      { ...SETTINGS, launchAtLogin: true },
      { ...SETTINGS, launchAtLogin: true, startHidden: true },
      { ...SETTINGS, launchAtLogin: true, startHidden: true, keepDays: 0 },
    ]);
    expect(b.stored()).toEqual({ ...SETTINGS, launchAtLogin: true, startHidden: true, keepDays: 0 });
  });

  it('builds on its pending changes until the settings the back end sends show them', async () => {
    const b = backEnd();
    void b.pending.change('launchAtLogin', true);
    await b.answer();
    // the page has not been sent the new settings yet
    b.pending.seen(SETTINGS);
    void b.pending.change('startHidden', true);
    await b.answer();
    expect(b.stored()).toEqual({ ...SETTINGS, launchAtLogin: true, startHidden: true });

    // once shown, the back end's settings count again, also for what changed elsewhere
    b.pending.seen({ ...SETTINGS, launchAtLogin: true, startHidden: true, paused: true });
    void b.pending.change('theme', 'dark');
    await b.answer();
    expect(b.stored()).toEqual({ ...SETTINGS, launchAtLogin: true, startHidden: true, paused: true, theme: 'dark' });
  });

  it('makes each change of a list from the list with the changes before it', async () => {
    const b = backEnd();
    void b.pending.change('excludedApps', (apps) => [...apps, 'gedit']);
    void b.pending.change('excludedApps', (apps) => [...apps, 'mousepad']);
    void b.pending.change('excludedApps', (apps) => apps.filter((a) => a !== 'keepassxc'));
    for (let i = 0; i < 3; i++) await b.answer();
    expect(b.stored().excludedApps).toEqual(['gedit', 'mousepad']);
  });

  it('takes back only the change whose save failed', async () => {
    const b = backEnd();
    void b.pending.change('shortcut', 'Alt+V');
    const refused = b.pending.change('shortcut', 'Ctrl+Shift+V');
    void b.pending.change('startHidden', true);
    await b.answer();
    await b.answer(false);
    expect(await refused).toBe(false);
    await b.answer();
    // the one before it stays, and the change after it is saved without it
    expect(b.stored()).toEqual({ ...SETTINGS, shortcut: 'Alt+V', startHidden: true });
    expect(b.pending.record()).toEqual({ ...SETTINGS, shortcut: 'Alt+V', startHidden: true });

    // with nothing saved before it, the failed change falls back to the back end's settings
    b.pending.seen({ ...SETTINGS, shortcut: 'Alt+V', startHidden: true });
    void b.pending.change('theme', 'light');
    await b.answer(false);
    expect(b.pending.record()).toEqual({ ...SETTINGS, shortcut: 'Alt+V', startHidden: true });
  });

  it('saves a change by its own command in turn, and later saves carry it', async () => {
    const b = backEnd();
    const paused: boolean[] = [];
    void b.pending.change('keepDays', 7);
    const pausing = b.pending.change('paused', true, {
      via: async (value) => {
        paused.push(value);
        return true;
      },
    });
    await b.flush();
    expect(paused).toEqual([]);
    await b.answer();
    expect(await pausing).toBe(true);
    void b.pending.change('startHidden', true);
    await b.answer();
    expect(paused).toEqual([true]);
    expect(b.sent.map((s) => s.paused)).toEqual([false, true]);
  });

  it('saves nothing before the first settings have arrived', async () => {
    const pending = new PendingSettings(() => Promise.resolve(true));
    expect(await pending.change('theme', 'dark')).toBe(false);
  });
});
