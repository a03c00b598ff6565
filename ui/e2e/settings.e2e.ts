// The settings view in the main window against the real back end: every control saves the
// whole settings record and shows a new value only once "state-changed" has brought it back.
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { screenshot } from './browser';
import { addWinningKeyCopy, useViewsSession, until, type ViewsSession } from './views-helpers';

const session = useViewsSession();

interface Info {
  settings: Record<string, unknown> & { shortcut: string; excludedApps: string[]; ctrlShiftVApps: string[] };
  vault: string;
  platform: string;
  dataDir: string;
  version: string;
}

const info = (s: ViewsSession) => s.call<Info>('app_info');

async function openSettings(scheme: 'dark' | 'light' = 'dark'): Promise<ViewsSession> {
  const s = session();
  await s.open(scheme);
  await s.nav('Settings');
  await s.page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
  return s;
}

/** The names of the key caps the shortcut button shows. */
const shownShortcut = (s: ViewsSession) =>
  s.page.locator('.settings .shortcut-button .kbd').allTextContents().then((keys) => keys.join('+'));

const count = (s: ViewsSession, cmd: string) => s.bridge.commands.filter((c) => c === cmd).length;

describe('the settings page', () => {
  it('has every section and row in order, and the data line', async () => {
    const s = await openSettings();
    const page = s.page;
    await until(() => page.locator('.settings h2').allTextContents()).toEqual([
      'Quick paste',
      'Recording',
      'Keeping',
      'Encryption',
      'Sync',
      'Start-up and look',
      'Your data',
    ]);
    await expect.poll(() => page.locator('.settings .setting-label, .settings .toggle-label').allTextContents()).toEqual([
      'Shortcut',
      'Paste straight away',
      'Paste with Ctrl+Shift+V in these apps',
      'Pause recording',
      'Keep pictures',
      'Find text in pictures',
      'Also keep selected text',
      'Keep the clipboard when an app closes',
      'Paste formatted text as plain text',
      'Passwords and keys',
      'Ignore copies from these apps',
      'Keep copies for',
      'At most',
      'Encrypt my history',
      'Sync with your other computers',
      // the bridge reports the platform "linux", where the desktop session starts programs at login
      'Start at login',
      'Start hidden',
      'Theme',
      // for a desktop without a tray
      'Quit Fennimar',
    ]);
    const { dataDir, version, settings } = await info(s);
    expect(dataDir).toBe(join(s.home, 'data'));
    await expect.poll(() => page.locator('.data-line').textContent()).toBe(
      `Stored only on this computer, in ${dataDir}. Fennimar never goes online. Version ${version}.`,
    );
    await expect.poll(() => page.locator('.data-line code').textContent()).toBe(dataDir);
    await expect(page.getByText(`Screenshots and copied images, up to ${settings.imageLimitMb} MB each.`).count()).resolves.toBe(1);
    await expect.poll(() => page.getByRole('combobox', { name: 'At most' }).locator('option').allTextContents()).toEqual([
      '500 clips',
      '1,000 clips',
      '5,000 clips',
      '20,000 clips',
      '100,000 clips',
    ]);
    await expect.poll(() => page.getByRole('combobox', { name: 'Passwords and keys' }).locator('option').allTextContents()).toEqual([
      'Don’t save them',
      'Keep hidden for 15 minutes',
    ]);
    await expect.poll(() => page.getByRole('group', { name: 'Presets' }).getByRole('button').allTextContents()).toEqual([
      'Ctrl+Alt+V',
      'Ctrl+Shift+V',
      'Ctrl+`',
      'Alt+V',
    ]);
  });

  it.each(['dark', 'light'] as const)('looks right in the %s theme', async (scheme) => {
    const s = await openSettings(scheme);
    await s.call('save_settings', { settings: { ...(await info(s)).settings, excludedApps: ['keepassxc', 'Bitwarden'] } });
    await until(() => s.page.locator('.tag').count()).toBe(2);
    // the page stays at most 820 px wide, centred
    const box = (await s.page.locator('.settings .card').first().boundingBox())!;
    expect(box.width).toBeLessThanOrEqual(820);
    await screenshot(s.page, `settings-${scheme}`, '.settings');
  });
});

describe('the shortcut', () => {
  it('records Ctrl+Alt+V, ignores Shift+V, and ends unchanged on Escape or when left', async () => {
    const s = await openSettings();
    const page = s.page;
    await page.getByRole('group', { name: 'Presets' }).getByRole('button', { name: 'Alt+V', exact: true }).click();
    await s.toast('Quick paste is now Alt+V');
    await until(() => shownShortcut(s)).toBe('Alt+V');

    const recorder = page.getByRole('textbox', { name: 'New shortcut' });
    const change = page.getByRole('button', { name: /Change$/ });

    // Escape ends recording with no change
    await change.click();
    await until(() => page.evaluate(() => document.activeElement?.getAttribute('placeholder'))).toBe('Press keys…');
    await page.keyboard.press('Shift+V');
    await page.keyboard.press('Control');
    await page.keyboard.press('Numpad1');
    await until(() => recorder.inputValue()).toBe('');
    await expect.poll(() => recorder.isVisible()).toBe(true);
    await page.keyboard.press('Escape');
    await until(() => recorder.count()).toBe(0);
    await until(() => shownShortcut(s)).toBe('Alt+V');

    // leaving the field ends it too
    await change.click();
    await recorder.waitFor();
    await page.getByRole('heading', { name: 'Settings', level: 1 }).click();
    await until(() => recorder.count()).toBe(0);
    expect(count(s, 'save_settings')).toBe(1);

    await change.click();
    await recorder.waitFor();
    await page.keyboard.press('Control+Alt+KeyV');
    await s.toast('Quick paste is now Ctrl+Alt+V');
    await until(() => shownShortcut(s)).toBe('Ctrl+Alt+V');
    await expect.poll(() => recorder.count()).toBe(0);
    await expect.poll(async () => (await s.call<{ shortcut: string }>('harness.shell')).shortcut).toBe('Ctrl+Alt+V');
    expect((await info(s)).settings.shortcut).toBe('Ctrl+Alt+V');
  });

  it('saves the preset that is already on again', async () => {
    const s = await openSettings();
    const preset = s.page.getByRole('group', { name: 'Presets' }).getByRole('button', { name: 'Ctrl+Alt+V' });
    await until(() => preset.getAttribute('aria-pressed')).toBe('true');
    await preset.click();
    await s.toast('Quick paste is now Ctrl+Alt+V');
    await preset.click();
    await until(async () => (await s.toasts()).filter((t) => t === 'Quick paste is now Ctrl+Alt+V').length).toBe(2);
    expect(count(s, 'save_settings')).toBe(2);
  });

  it('keeps showing the old shortcut when the new one cannot be registered', async () => {
    const s = await openSettings();
    await s.call('harness.reserve_shortcut', { shortcut: 'Ctrl+Shift+V' });
    await s.page.getByRole('group', { name: 'Presets' }).getByRole('button', { name: 'Ctrl+Shift+V' }).click();
    // the back end's own sentence
    await until(() => s.page.locator('.toast.error').allTextContents()).toEqual([
      "Couldn't use Ctrl+Shift+V as a shortcut (the key combination is already grabbed). Another app may already use it.",
    ]);
    await expect.poll(() => shownShortcut(s)).toBe('Ctrl+Alt+V');
    await expect.poll(() => s.page.getByRole('group', { name: 'Presets' }).getByRole('button', { name: 'Ctrl+Alt+V' }).getAttribute('aria-pressed')).toBe('true');
    expect((await info(s)).settings.shortcut).toBe('Ctrl+Alt+V');
  });
});

describe('the apps that paste with Ctrl+Shift+V', () => {
  it('adds a trimmed name, removes it again, and leaves the ignored programs alone', async () => {
    const s = await openSettings();
    const before = (await info(s)).settings;
    expect(before.ctrlShiftVApps).toEqual([]);
    const row = s.page.locator('.setting', { hasText: 'Paste with Ctrl+Shift+V in these apps' });
    await row.getByText('Terminals are known already. Add other apps by the name in their window class.').waitFor();
    const input = s.page.getByRole('textbox', { name: 'Add an app that pastes with Ctrl+Shift+V' });
    await expect.poll(() => input.getAttribute('placeholder')).toBe('Add, e.g. tabby');
    await input.fill('  Emacs  ');
    await input.press('Enter');
    await expect.poll(() => input.inputValue()).toBe('');
    await until(() => row.locator('.tag').allTextContents()).toEqual(['Emacs×']);
    await expect.poll(async () => (await info(s)).settings).toEqual({ ...before, ctrlShiftVApps: ['Emacs'] });
    // only spaces adds nothing
    await input.fill('   ');
    await input.press('Enter');
    await input.fill('kitty');
    await input.press('Enter');
    await until(() => row.locator('.tag').count()).toBe(2);
    await s.page.getByRole('button', { name: 'Stop using Ctrl+Shift+V in Emacs' }).click();
    await until(() => row.locator('.tag').allTextContents()).toEqual(['kitty×']);
    await expect.poll(async () => (await info(s)).settings).toEqual({ ...before, ctrlShiftVApps: ['kitty'] });
    expect(count(s, 'save_settings')).toBe(3);
  });

  it('says what applies on Wayland, gives sway’s start-up line, and hides the selection switch where there is no selection', async () => {
    const s = await openSettings();
    await s.page.getByRole('switch', { name: /^Also keep selected text/ }).waitFor();
    // The back end of a Wayland session whose compositor shares no primary selection.
    await s.page.evaluate(() => {
      const ipc = window.webkit!.messageHandlers!.ipc!;
      const post = ipc.postMessage.bind(ipc);
      ipc.postMessage = (message) =>
        message.cmd === 'app_info'
          ? post(message).then((reply) =>
              JSON.stringify({
                ...JSON.parse(reply!),
                session: 'wayland',
                primarySelection: false,
                windowInFront: (window as { inFront?: boolean }).inFront ?? false,
                autostart: false,
              }),
            )
          : post(message);
    });
    await s.call('set_paused', { paused: false });
    const row = s.page.locator('.setting', { hasText: 'Paste with Ctrl+Shift+V in these apps' });
    await row.getByText('Your desktop doesn’t say which app is in front, so quick paste always sends Ctrl+V here.').waitFor();
    // A compositor that lists its windows (sway) names the app in front by its app id.
    await s.page.evaluate(() => ((window as { inFront?: boolean }).inFront = true));
    await s.call('set_paused', { paused: false });
    await row.getByText('Terminals are known already. Add other apps by their app id, as your desktop names them (foot, org.gnome.Console).').waitFor();
    // No autostart entries run: no switch that can't work, the line for sway's config instead.
    const start = s.page.locator('.setting', { hasText: 'Start at login' });
    await start.getByText('Your session doesn’t start apps from autostart entries', { exact: false }).waitFor();
    expect(await start.locator('code').textContent()).toBe('exec fennimar --hidden');
    expect(await start.getByRole('switch').count()).toBe(0);
    await start.getByRole('button', { name: 'Copy the start-up line' }).click();
    await until(() => count(s, 'copy_text')).toBe(1);
    await until(() => s.page.getByRole('switch', { name: /^Also keep selected text/ }).count()).toBe(0);
    await expect.poll(() => s.page.getByRole('switch', { name: /^Keep pictures/ }).count()).toBe(1);
  });
});

describe('switches and drop-downs', () => {
  it.each([
    ['Paste straight away', 'autoPaste'],
    ['Keep pictures', 'captureImages'],
    ['Find text in pictures', 'findTextInPictures'],
    ['Also keep selected text', 'keepSelectedText'],
    ['Keep the clipboard when an app closes', 'keepClipboard'],
    ['Paste formatted text as plain text', 'pastePlainText'],
    ['Start at login', 'launchAtLogin'],
    ['Start hidden', 'startHidden'],
  ])('"%s" saves the whole record with only %s changed', async (label, key) => {
    const s = await openSettings();
    const before = (await info(s)).settings;
    const toggle = s.page.getByRole('switch', { name: new RegExp(`^${label}`) });
    await until(() => toggle.isChecked()).toBe(before[key] as boolean);
    await s.page.getByText(label, { exact: true }).click();
    await until(() => toggle.isChecked()).toBe(!before[key]);
    await expect.poll(async () => (await info(s)).settings).toEqual({ ...before, [key]: !before[key] });
    expect(count(s, 'save_settings')).toBe(1);
  });

  it('pauses through set_paused, without a toast', async () => {
    const s = await openSettings();
    const toggle = s.page.getByRole('switch', { name: /^Pause recording/ });
    await s.page.getByText('Pause recording', { exact: true }).click();
    await until(() => toggle.isChecked()).toBe(true);
    expect(count(s, 'set_paused')).toBe(1);
    expect(count(s, 'save_settings')).toBe(0);
    expect((await info(s)).settings.paused).toBe(true);
    await expect.poll(() => s.toasts()).toEqual([]);
  });

  it('shows a value only when the back end sends it, also one saved elsewhere', async () => {
    const s = await openSettings();
    const before = (await info(s)).settings;
    await s.call('save_settings', { settings: { ...before, keepDays: 0, maxItems: 20000, secretPolicy: 'skip', theme: 'light' } });
    const keep = s.page.getByRole('combobox', { name: 'Keep copies for' });
    await until(() => keep.inputValue()).toBe('0');
    await expect.poll(() => keep.locator('option:checked').textContent()).toBe('Forever');
    await expect.poll(() => s.page.getByRole('combobox', { name: 'At most' }).locator('option:checked').textContent()).toBe('20,000 clips');
    await expect.poll(() => s.page.getByRole('combobox', { name: 'Passwords and keys' }).inputValue()).toBe('skip');
    await until(() => s.page.evaluate(() => document.documentElement.dataset.theme)).toBe('light');
    await expect.poll(() => s.page.getByRole('group', { name: 'Theme' }).locator('button.on').textContent()).toBe('Light');
  });

  it('changes nothing on screen when saving fails', async () => {
    const s = await openSettings();
    const before = (await info(s)).settings;
    // The back end refuses every save from here on.
    await s.page.evaluate(() => {
      const ipc = window.webkit!.messageHandlers!.ipc!;
      const post = ipc.postMessage.bind(ipc);
      ipc.postMessage = (message) => (message.cmd === 'save_settings' ? Promise.reject('Disk full') : post(message));
    });
    const hidden = s.page.getByRole('switch', { name: /^Start hidden/ });
    await s.page.getByText('Start hidden', { exact: true }).click();
    await until(() => s.page.locator('.toast.error').allTextContents()).toEqual(['Disk full']);
    await expect.poll(() => hidden.isChecked()).toBe(before.startHidden);
    await s.page.getByRole('combobox', { name: 'Keep copies for' }).selectOption({ label: 'Forever' });
    await until(() => s.page.locator('.toast.error').count()).toBe(2);
    await expect.poll(() => s.page.getByRole('combobox', { name: 'Keep copies for' }).inputValue()).toBe(String(before.keepDays));
    await expect.poll(async () => (await info(s)).settings).toEqual(before);
  });

  it('saves drop-down choices as numbers and the theme from its segmented control', async () => {
    const s = await openSettings();
    const before = (await info(s)).settings;
    const chosen = (name: string) => s.page.getByRole('combobox', { name }).locator('option:checked').textContent();
    // Each change is made once the page shows the one before, as a person sees it: every save
    // sends the whole record the page last received.
    await s.page.getByRole('combobox', { name: 'Keep copies for' }).selectOption({ label: 'Forever' });
    await until(() => chosen('Keep copies for')).toBe('Forever');
    expect((await info(s)).settings.keepDays).toBe(0);
    await s.page.getByRole('combobox', { name: 'At most' }).selectOption({ label: '1,000 clips' });
    await until(() => chosen('At most')).toBe('1,000 clips');
    expect((await info(s)).settings.maxItems).toBe(1000);
    await s.page.getByRole('combobox', { name: 'Passwords and keys' }).selectOption({ label: 'Don’t save them' });
    await until(() => chosen('Passwords and keys')).toBe('Don’t save them');
    await s.page.getByRole('group', { name: 'Theme' }).getByRole('button', { name: 'Dark' }).click();
    await until(() => s.page.getByRole('group', { name: 'Theme' }).locator('button.on').textContent()).toBe('Dark');
    await expect.poll(async () => (await info(s)).settings).toEqual({ ...before, keepDays: 0, maxItems: 1000, secretPolicy: 'skip', theme: 'dark' });
    expect(count(s, 'save_settings')).toBe(4);
  });

  it('keeps every one of several changes made within 50 ms of each other', async () => {
    const s = await openSettings();
    const before = (await info(s)).settings;
    await until(() => s.page.locator('.tag').count()).toBe(before.excludedApps.length);
    // Quick hands: switches, a drop-down, the theme, two programs and the pause switch, each a
    // few milliseconds after the one before, long before the first save has come back.
    await s.page.evaluate(async () => {
      const breath = () => new Promise((done) => setTimeout(done, 4));
      const toggle = (label: string) =>
        [...document.querySelectorAll<HTMLElement>('.toggle')].find((t) => t.querySelector('.toggle-label')?.textContent === label)!;
      const addProgram = (name: string) => {
        const input = document.querySelector<HTMLInputElement>('input[aria-label="Add a program to ignore"]')!;
        input.value = name;
        input.dispatchEvent(new Event('input', { bubbles: true }));
        input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      };
      toggle('Start at login').click();
      await breath();
      toggle('Start hidden').click();
      await breath();
      toggle('Paste straight away').click();
      await breath();
      const keep = document.querySelector<HTMLSelectElement>('select[aria-label="Keep copies for"]')!;
      keep.value = '0';
      keep.dispatchEvent(new Event('change', { bubbles: true }));
      await breath();
      [...document.querySelectorAll<HTMLElement>('[aria-label="Theme"] button')].find((b) => b.textContent === 'Light')!.click();
      await breath();
      addProgram('gedit');
      await breath();
      addProgram('mousepad');
      await breath();
      toggle('Pause recording').click();
    });
    const expected = {
      ...before,
      launchAtLogin: !before.launchAtLogin,
      startHidden: !before.startHidden,
      autoPaste: !before.autoPaste,
      keepDays: 0,
      theme: 'light',
      excludedApps: [...before.excludedApps, 'gedit', 'mousepad'],
      paused: !before.paused,
    };
    await until(() => info(s).then((i) => i.settings)).toEqual(expected);
    // and it stays so once every save has come back and the page has caught up
    await until(() => s.page.getByRole('switch', { name: /^Start at login/ }).isChecked()).toBe(expected.launchAtLogin);
    await until(() => s.page.locator('.tag').count()).toBe(expected.excludedApps.length);
    await s.page.waitForTimeout(300);
    await expect.poll(async () => (await info(s)).settings).toEqual(expected);
    await expect.poll(async () => (await s.call<{ launchAtLogin: boolean }>('harness.shell')).launchAtLogin).toBe(expected.launchAtLogin);
    // one save for each change, sent one after the other
    expect(count(s, 'save_settings')).toBe(7);
    expect(count(s, 'set_paused')).toBe(1);
    for (const [label, key] of [
      ['Start hidden', 'startHidden'],
      ['Paste straight away', 'autoPaste'],
      ['Pause recording', 'paused'],
    ] as const) {
      await expect.poll(() => s.page.getByRole('switch', { name: new RegExp(`^${label}`) }).isChecked()).toBe(expected[key]);
    }
    await expect.poll(() => s.page.getByRole('combobox', { name: 'Keep copies for' }).inputValue()).toBe('0');
  });

  it('adds program names trimmed, doubles twice, and stops ignoring a name', async () => {
    const s = await openSettings();
    const input = s.page.getByRole('textbox', { name: 'Add a program to ignore' });
    await expect.poll(() => input.getAttribute('placeholder')).toBe('Add, e.g. keepassxc');
    const defaults = (await info(s)).settings.excludedApps;
    const tags = (names: string[]) => names.map((n) => `${n}×`);
    await input.fill('   ');
    await input.press('Enter');
    await input.fill('  my editor  ');
    await input.press('Enter');
    await until(() => input.inputValue()).toBe('');
    await until(() => s.page.locator('.tag').allTextContents()).toEqual(tags([...defaults, 'my editor']));
    await input.fill('my editor');
    await input.press('Enter');
    await until(() => s.page.locator('.tag').allTextContents()).toEqual(tags([...defaults, 'my editor', 'my editor']));
    expect((await info(s)).settings.excludedApps).toEqual([...defaults, 'my editor', 'my editor']);
    await input.fill('keepassxc');
    await input.press('Enter');
    await until(() => s.page.locator('.tag').count()).toBe(defaults.length + 3);
    expect(count(s, 'save_settings')).toBe(3);
    await s.page.getByRole('button', { name: 'Stop ignoring my editor' }).first().click();
    await until(() => s.page.locator('.tag').allTextContents()).toEqual(tags([...defaults, 'keepassxc']));
    expect((await info(s)).settings.excludedApps).toEqual([...defaults, 'keepassxc']);
  });
});

describe('encryption', () => {
  const PASS = 'correct horse battery';

  it('turns on only with matching passphrases, then locks, unlocks, changes and turns off', async () => {
    const s = await openSettings();
    const page = s.page;
    await page.getByRole('button', { name: 'Turn on' }).click();
    const dialog = page.getByRole('dialog', { name: 'Encrypt your history' });
    await dialog.waitFor();
    const first = dialog.locator('input[aria-label="Passphrase"]');
    const repeat = dialog.locator('input[aria-label="Repeat passphrase"]');
    await until(() => page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Passphrase');
    await expect.poll(() => repeat.getAttribute('placeholder')).toBe('Same again');
    const encrypt = dialog.getByRole('button', { name: /^Encrypt/ });

    await first.fill(PASS);
    await repeat.fill(`${PASS.slice(0, -1)}X`);
    await until(() => dialog.getByText('The two don’t match yet.').count()).toBe(1);
    await expect.poll(() => encrypt.isDisabled()).toBe(true);
    await screenshot(page, 'passphrase-mismatch');
    await repeat.press('Enter');
    // Enter in the first field never runs the command, even with both filled alike
    await repeat.fill(PASS);
    await until(() => encrypt.isEnabled()).toBe(true);
    await expect.poll(() => dialog.getByText('The two don’t match yet.').count()).toBe(0);
    await first.press('Enter');
    await page.waitForTimeout(300);
    expect(count(s, 'vault_enable')).toBe(0);

    // every state the main button passes through while the command runs
    await dialog.evaluate((el) => {
      const seen: string[] = [];
      (window as unknown as { __seen: string[] }).__seen = seen;
      const button = el.querySelector('button.primary') as HTMLButtonElement;
      new MutationObserver(() => seen.push(`${button.textContent}|${button.disabled}`)).observe(button, {
        subtree: true,
        childList: true,
        characterData: true,
        attributes: true,
      });
    });
    await repeat.press('Enter');
    await until(() => s.toasts(), { timeout: 60_000 }).toContain('Your history is now encrypted');
    await expect.poll(() => page.evaluate(() => (window as unknown as { __seen: string[] }).__seen)).toContain('Working…↵|true');
    await until(() => dialog.count()).toBe(0);
    expect(count(s, 'vault_enable')).toBe(1);
    await until(() => page.getByText('Your history is encrypted', { exact: true }).count()).toBe(1);
    await screenshot(page, 'settings-encrypted');

    await page.getByRole('button', { name: 'Lock now' }).click();
    await s.toast('Locked');
    const lock = page.locator('.lock');
    await lock.waitFor();
    await lock.locator('input[aria-label="Passphrase"]').fill(PASS);
    await lock.locator('input[aria-label="Passphrase"]').press('Enter');
    await until(() => s.toasts(), { timeout: 60_000 }).toContain('Unlocked');
    await page.getByRole('button', { name: 'Change passphrase' }).waitFor();

    // changing asks for the new one once, with no mismatch line; a wrong one keeps the dialog
    await page.getByRole('button', { name: 'Change passphrase' }).click();
    const change = page.getByRole('dialog', { name: 'Change passphrase' });
    await change.waitFor();
    await expect.poll(() => change.locator('input[type=password]').evaluateAll((els) => els.map((e) => e.getAttribute('placeholder')))).toEqual([
      'Current passphrase',
      'New passphrase',
    ]);
    await change.locator('input[aria-label="Passphrase"]').fill('not it at all');
    await change.locator('input[aria-label="New passphrase"]').fill('a new passphrase');
    await expect.poll(() => change.locator('.danger-text').count()).toBe(0);
    await change.getByRole('button', { name: /^Change/ }).click();
    await until(() => page.locator('.toast.error').count(), { timeout: 60_000 }).toBe(1);
    await expect.poll(() => change.isVisible()).toBe(true);
    await expect.poll(() => change.locator('input[aria-label="Passphrase"]').inputValue()).toBe('not it at all');
    await change.locator('input[aria-label="Passphrase"]').fill(PASS);
    await change.locator('input[aria-label="New passphrase"]').press('Enter');
    await until(() => s.toasts(), { timeout: 60_000 }).toContain('Passphrase changed');
    await until(() => change.count()).toBe(0);

    await page.getByRole('button', { name: 'Turn encryption off' }).click();
    const off = page.getByRole('dialog', { name: 'Turn encryption off' });
    await off.waitFor();
    await expect.poll(() => off.locator('input[type=password]').count()).toBe(1);
    await off.getByText('Everything is decrypted and stored as plain text again.').waitFor();
    await off.locator('input[aria-label="Passphrase"]').fill('a new passphrase');
    await off.getByRole('button', { name: /^Decrypt everything/ }).click();
    await until(() => s.toasts(), { timeout: 60_000 }).toContain('Encryption turned off');
    await until(() => page.getByRole('button', { name: 'Turn on' }).count()).toBe(1);
    await expect.poll(async () => (await info(s)).vault).toBe('off');
  });

  it('leaves the dialog open with what was typed when the back end refuses a short passphrase', async () => {
    const s = await openSettings();
    await s.page.getByRole('button', { name: 'Turn on' }).click();
    const dialog = s.page.getByRole('dialog', { name: 'Encrypt your history' });
    await dialog.locator('input[aria-label="Passphrase"]').fill('short');
    await dialog.locator('input[aria-label="Repeat passphrase"]').fill('short');
    await dialog.getByRole('button', { name: /^Encrypt/ }).click();
    await until(() => s.page.locator('.toast.error').count(), { timeout: 30_000 }).toBe(1);
    await expect.poll(() => dialog.isVisible()).toBe(true);
    await expect.poll(() => dialog.locator('input[aria-label="Repeat passphrase"]').inputValue()).toBe('short');
    await until(() => dialog.getByRole('button', { name: /^Encrypt/ }).isEnabled()).toBe(true);
    await expect.poll(async () => (await info(s)).vault).toBe('off');
  });
});

describe('your data', () => {
  it('exports into the Downloads folder and says where', async () => {
    const s = await openSettings();
    await s.call('harness.capture', { text: 'exported text' });
    await s.page.getByRole('button', { name: 'Export as JSON' }).click();
    await until(() => s.toasts()).toHaveLength(1);
    const [text] = await s.toasts();
    const path = text.replace(/^Saved to /, '');
    expect(text).toBe(`Saved to ${path}`);
    expect(path.startsWith(join(s.home, 'Downloads', 'Fennimar-export-'))).toBe(true);
    expect(existsSync(path)).toBe(true);
    expect(readFileSync(path, 'utf8')).toContain('exported text');
  });

  it('clears the history with one and with no clip removed, and deletes everything', async () => {
    const s = await openSettings();
    const page = s.page;
    await s.call('harness.capture', { text: 'one clip' });
    await page.getByRole('button', { name: 'Clear history' }).click();
    const dialog = page.getByRole('dialog', { name: 'Clear history?' });
    await dialog.getByText('Removes every clip that isn’t pinned or in a folder. This can’t be undone.').waitFor();
    await dialog.getByRole('button', { name: 'Clear history' }).click();
    await s.toast('Removed 1 clip');
    await until(() => dialog.count()).toBe(0);

    await page.getByRole('button', { name: 'Clear history' }).click();
    await dialog.getByRole('button', { name: 'Clear history' }).click();
    await s.toast('Removed 0 clips');
    await until(() => dialog.count()).toBe(0);

    await s.call('harness.capture', { text: 'kept' });
    await s.call('harness.capture', { text: 'pinned' });
    const rows = await s.call<{ id: number }[]>('list_clips', { query: {} });
    await s.call('pin_clips', { ids: [rows[0].id], pinned: true });
    await page.getByRole('button', { name: 'Delete everything' }).click();
    const all = page.getByRole('dialog', { name: 'Delete everything?' });
    await all.getByText('Removes every clip, including pinned ones and those in folders. Snippets stay. This can’t be undone.').waitFor();
    // Cancel closes without clearing
    await all.getByRole('button', { name: 'Cancel' }).click();
    await until(() => all.count()).toBe(0);
    await page.getByRole('button', { name: 'Delete everything' }).click();
    await all.getByRole('button', { name: 'Delete everything' }).click();
    await s.toast('Removed 2 clips');
    await expect.poll(() => s.call('list_clips', { query: {} })).toEqual([]);
  });
});

declare global {
  interface Window {
    /** Every box that scrolled outside the settings view's own scrolling area, by its class. */
    __strayScrolls?: string[];
  }
}

describe('the window itself', () => {
  /** How the document and the boxes round the settings view stand, and where the sidebar's top is. */
  const windowState = (s: ViewsSession) =>
    s.page.evaluate(() => {
      const settings = document.querySelector('.settings')!;
      const scrolled: string[] = [];
      for (let box = settings.parentElement; box; box = box.parentElement) {
        if (box.scrollTop !== 0 || box.scrollLeft !== 0) scrolled.push(`${box.tagName.toLowerCase()}.${box.className}`);
      }
      return {
        scroll: [window.scrollX, window.scrollY],
        scrolled,
        sidebarTop: document.querySelector('.sidebar')!.getBoundingClientRect().top,
        brandTop: document.querySelector('.brand')!.getBoundingClientRect().top,
        stray: window.__strayScrolls ?? [],
      };
    });
  const UNSCROLLED = { scroll: [0, 0], scrolled: [], sidebarTop: 0, brandTop: 16, stray: [] };

  it('never scrolls at 1180 × 760 while every control of the settings view is used in turn', async () => {
    const s = session();
    await s.open();
    // Any box that scrolls, the document included, except the view's own area and a dialog.
    await s.page.evaluate(() => {
      window.__strayScrolls = [];
      document.addEventListener(
        'scroll',
        (e) => {
          const target = e.target instanceof Element ? e.target : null;
          if (target?.closest('.settings, .modal')) return;
          window.__strayScrolls!.push(target ? `${target.tagName.toLowerCase()}.${target.className}` : 'document');
        },
        true,
      );
    });
    expect(s.page.viewportSize()).toEqual({ width: 1180, height: 760 });
    await s.nav('Settings');
    const page = s.page;
    await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
    const settings = page.locator('.settings');
    await expect.poll(() => settings.evaluate((el) => el.scrollHeight > el.clientHeight + 300)).toBe(true);

    /** Scrolls the view to its end as a person reading down would, uses one control, waits for what
     * it does, and finds the window as it was. */
    const use = async (what: string, action: () => Promise<void>) => {
      await settings.evaluate((el) => el.scrollTo(0, el.scrollHeight));
      await action();
      await page.waitForTimeout(150);
      expect({ what, ...(await windowState(s)) }).toEqual({ what, ...UNSCROLLED });
    };
    const switchOf = (label: string) => page.getByRole('switch', { name: new RegExp(`^${label}`) });
    const flip = (label: string) => async () => {
      const was = await switchOf(label).isChecked();
      await page.getByText(label, { exact: true }).click();
      await until(() => switchOf(label).isChecked()).toBe(!was);
    };
    const choose = (name: string, label: string) => async () => {
      await page.getByRole('combobox', { name }).selectOption({ label });
      await until(() => page.getByRole('combobox', { name }).locator('option:checked').textContent()).toBe(label);
    };
    const dialog = (button: string, title: string) => async () => {
      await page.getByRole('button', { name: button, exact: true }).click();
      await page.getByRole('dialog', { name: title }).waitFor();
      await page.getByRole('dialog', { name: title }).getByRole('button', { name: 'Cancel' }).click();
      await until(() => page.getByRole('dialog').count()).toBe(0);
    };

    await use('record a shortcut', async () => {
      await page.getByRole('button', { name: /Change$/ }).click();
      await page.getByRole('textbox', { name: 'New shortcut' }).waitFor();
      await page.keyboard.press('Alt+KeyV');
      await until(() => shownShortcut(s)).toBe('Alt+V');
    });
    await use('end recording with Escape', async () => {
      await page.getByRole('button', { name: /Change$/ }).click();
      await page.getByRole('textbox', { name: 'New shortcut' }).waitFor();
      await page.keyboard.press('Escape');
      await until(() => page.getByRole('textbox', { name: 'New shortcut' }).count()).toBe(0);
    });
    await use('a preset', async () => {
      await page.getByRole('group', { name: 'Presets' }).getByRole('button', { name: 'Ctrl+Alt+V' }).click();
      await until(() => shownShortcut(s)).toBe('Ctrl+Alt+V');
    });
    for (const label of ['Paste straight away', 'Pause recording', 'Keep pictures', 'Also keep selected text', 'Start at login', 'Start hidden']) {
      await use(label, flip(label));
    }
    await use('a switch from the keyboard', async () => {
      const was = await switchOf('Start hidden').isChecked();
      await switchOf('Start hidden').focus();
      await page.keyboard.press('Space');
      await until(() => switchOf('Start hidden').isChecked()).toBe(!was);
    });
    await use('Passwords and keys', choose('Passwords and keys', 'Keep hidden for 15 minutes'));
    await use('Keep copies for', choose('Keep copies for', 'Forever'));
    await use('At most', choose('At most', '1,000 clips'));
    await use('add a program', async () => {
      const input = page.getByRole('textbox', { name: 'Add a program to ignore' });
      await input.fill('gedit');
      await input.press('Enter');
      await until(() => page.getByRole('button', { name: 'Stop ignoring gedit' }).count()).toBe(1);
    });
    await use('remove a program', async () => {
      await page.getByRole('button', { name: 'Stop ignoring gedit' }).click();
      await until(() => page.getByRole('button', { name: 'Stop ignoring gedit' }).count()).toBe(0);
    });
    await use('add an app that pastes with Ctrl+Shift+V', async () => {
      const input = page.getByRole('textbox', { name: 'Add an app that pastes with Ctrl+Shift+V' });
      await input.fill('tabby');
      await input.press('Enter');
      await until(() => page.getByRole('button', { name: 'Stop using Ctrl+Shift+V in tabby' }).count()).toBe(1);
    });
    await use('remove an app that pastes with Ctrl+Shift+V', async () => {
      await page.getByRole('button', { name: 'Stop using Ctrl+Shift+V in tabby' }).click();
      await until(() => page.getByRole('button', { name: 'Stop using Ctrl+Shift+V in tabby' }).count()).toBe(0);
    });
    await use('the encryption dialog', async () => {
      await page.getByRole('button', { name: 'Turn on' }).click();
      const encrypt = page.getByRole('dialog', { name: 'Encrypt your history' });
      await encrypt.waitFor();
      await page.keyboard.press('Escape');
      await until(() => encrypt.count()).toBe(0);
    });
    for (const theme of ['Light', 'Dark', 'Match system']) {
      await use(`theme ${theme}`, async () => {
        await page.getByRole('group', { name: 'Theme' }).getByRole('button', { name: theme }).click();
        await until(() => page.getByRole('group', { name: 'Theme' }).locator('button.on').textContent()).toBe(theme);
      });
    }
    await use('export', async () => {
      await page.getByRole('button', { name: 'Export as JSON' }).click();
      await until(async () => (await s.toasts()).some((t) => t.startsWith('Saved to '))).toBe(true);
    });
    await use('clear history', dialog('Clear history', 'Clear history?'));
    await use('delete everything', dialog('Delete everything', 'Delete everything?'));
    await use('new folder', async () => {
      await page.getByRole('button', { name: 'New folder' }).click();
      await page.getByRole('dialog', { name: 'New folder' }).waitFor();
      await page.keyboard.press('Escape');
      await until(() => page.getByRole('dialog').count()).toBe(0);
    });
    await use('one more switch, for the picture', flip('Start at login'));
    await screenshot(page, 'settings-scrolled-after-a-switch');
  });
});

describe('sync with other computers', () => {
  it('turns on in two steps, says where and what it found, syncs now and turns off', async () => {
    const s = await openSettings();
    const page = s.page;
    const folder = join(s.home, 'Sync');
    mkdirSync(folder, { recursive: true });
    const section = page.getByRole('region', { name: 'Sync' });
    // The section shows once sync_status has answered.
    await until(() => section.getByText(/Syncthing is one way/).count()).toBe(1);
    await section.getByRole('button', { name: 'Set up sync…' }).click();
    const next = section.getByRole('button', { name: 'Next' });
    await section.getByRole('textbox', { name: 'Sync folder' }).fill('Sync');
    await until(() => next.isDisabled()).toBe(true);
    await section.getByRole('textbox', { name: 'Sync folder' }).fill(folder);
    await next.click();
    const turnOn = section.getByRole('button', { name: 'Turn on' });
    await section.getByLabel('Sync passphrase').fill('short');
    await until(() => turnOn.isDisabled()).toBe(true);
    await section.getByLabel('Sync passphrase').fill('the same on every computer');
    await section.scrollIntoViewIfNeeded();
    await screenshot(s.page, 'settings-sync-step-two');
    await turnOn.click();
    await s.toast('Sync is on');
    await until(() => section.locator('.setting-label').textContent()).toBe('Syncing with your other computers');
    await until(() => section.locator('code').first().textContent()).toBe(folder);
    await until(() => section.getByText(/No other computer has written to the folder yet/).count()).toBe(1);
    await s.call('harness.capture', { text: 'a copy to carry' });
    await section.getByRole('button', { name: 'Sync now' }).click();
    await until(() => count(s, 'sync_now')).toBe(1);
    await until(async () => (await s.call<{ lastSync: number | null }>('sync_status')).lastSync !== null).toBe(true);
    expect((await s.call<{ lastError: string | null }>('sync_status')).lastError).toBe(null);
    await screenshot(s.page, 'settings-sync', '.settings');
    await section.getByRole('button', { name: 'Turn sync off' }).click();
    await s.toast('Sync is off');
    await until(() => section.getByRole('button', { name: 'Set up sync…' }).count()).toBe(1);
  });

  it('fills the folder from the desktop’s folder chooser, keeps typing possible, and changes nothing when cancelled', async () => {
    const s = await openSettings();
    const page = s.page;
    const chosen = join(s.home, 'Chosen', 'Fennimar');
    mkdirSync(chosen, { recursive: true });
    const section = page.getByRole('region', { name: 'Sync' });
    await until(() => section.getByText(/Syncthing is one way/).count()).toBe(1);
    await section.getByRole('button', { name: 'Set up sync…' }).click();
    const field = section.getByRole('textbox', { name: 'Sync folder' });
    const choose = section.getByRole('button', { name: 'Choose…' });
    await field.fill('/typed/first');

    // Cancelled: the field keeps what was typed.
    await s.call('harness.chooser', { folder: null });
    await choose.click();
    await until(() => count(s, 'choose_sync_folder')).toBe(1);
    await until(() => field.inputValue()).toBe('/typed/first');

    // From the keyboard: Tab from the field reaches the button, Enter opens the chooser.
    await s.call('harness.chooser', { folder: chosen });
    await field.focus();
    await page.keyboard.press('Tab');
    await until(() => page.evaluate(() => document.activeElement?.textContent?.trim())).toBe('Choose…');
    await page.keyboard.press('Enter');
    await until(() => field.inputValue()).toBe(chosen);
    await section.scrollIntoViewIfNeeded();
    await screenshot(page, 'settings-sync-folder-chosen');

    // Still a field to type in, and what it holds is the folder sync turns on with.
    await field.press('End');
    await page.keyboard.type('/sub');
    await until(() => field.inputValue()).toBe(`${chosen}/sub`);
    await field.fill(chosen);
    await section.getByRole('button', { name: 'Next' }).click();
    await section.getByLabel('Sync passphrase').fill('the same on every computer');
    await section.getByRole('button', { name: 'Turn on' }).click();
    await s.toast('Sync is on');
    await until(async () => (await s.call<{ folder: string | null }>('sync_status')).folder).toBe(chosen);
  });

  it('asks for the passphrase again when another computer turned sync on at the same time, and joins with it', async () => {
    const s = await openSettings();
    const page = s.page;
    const passphrase = 'the same on every computer';
    const mine = join(s.home, 'Sync');
    mkdirSync(mine);
    await s.call('sync_enable', { folder: mine, passphrase });
    // Another computer's key, made at the same moment, wins; its file arrives as a conflict copy.
    await addWinningKeyCopy(s.home, mine, passphrase);
    // The passphrase held since the turn-on goes with the vault's lock.
    await s.call('vault_enable', { passphrase: 'vault passphrase' });
    await s.call('vault_lock');
    await s.call('vault_unlock', { passphrase: 'vault passphrase' });
    await s.call('harness.capture', { text: 'waits for the passphrase' });

    const section = page.getByRole('region', { name: 'Sync' });
    await section.getByRole('button', { name: 'Sync now' }).click();
    const asked = section.getByText('Another computer turned sync on at the same time. Enter the sync passphrase again to join it.');
    await until(() => asked.count()).toBe(1);
    const field = section.getByLabel('Sync passphrase');
    const joinButton = section.getByRole('button', { name: 'Join' });
    expect(await joinButton.isDisabled()).toBe(true);
    await section.scrollIntoViewIfNeeded();
    await screenshot(page, 'settings-sync-rejoin');

    await field.fill('not the passphrase at all');
    await field.press('Enter');
    await s.toast("That isn't the sync passphrase your other computers use. Nothing was synced.");
    expect(await asked.count()).toBe(1);
    expect(await field.inputValue()).toBe('not the passphrase at all');

    await field.fill(passphrase);
    await joinButton.click();
    await s.toast('Sync goes on with your other computers');
    await until(() => asked.count()).toBe(0);
    const status = await s.call<{ on: boolean; rejoin: string | null; lastError: string | null; folder: string }>('sync_status');
    expect(status).toMatchObject({ on: true, rejoin: null, lastError: null, folder: mine });
    await until(() => section.getByRole('button', { name: 'Sync now' }).count()).toBe(1);
  });
});
