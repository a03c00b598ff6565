// The main window against the real back end: the sidebar, its counts and entries, the recording
// switch, the lock screen, and screenshots of a realistic history in both themes.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { screenshot } from './browser';
import { DAY, MINUTE, NOW, Session, startShared, stopShared, toasts, type Shared } from './history-helpers';

let shared: Shared;
let s: Session;

beforeAll(async () => {
  shared = await startShared();
});
afterAll(() => stopShared(shared));
beforeEach(async () => {
  s = await Session.start(shared);
});
afterEach(() => s.end());

const nav = (name: string) => s.page.locator('.sidebar .nav-item', { hasText: name });
const countOf = (name: string) =>
  nav(name)
    .locator('.nav-count')
    .allTextContents()
    .then((t) => t.join(''));
const recording = () => s.page.locator('.sidebar .recording');

/** A history with every kind, a picture, a pinned clip and a filed clip, over a few days. */
async function fillRealistic() {
  const at = async (ago: number, text: string, source?: string) => {
    await s.clock(NOW - ago);
    await s.capture(text, source);
  };
  await at(3 * DAY, 'Quarterly invoice for Harbour & Finch, due 31 January', 'thunderbird');
  await at(2 * DAY, '/home/ada/projects/fennimar/ui/src/views/History/HistoryView.tsx', 'nautilus');
  await at(26 * 60 * MINUTE, 'ada.lovelace@example.org', 'thunderbird');
  await at(5 * 60 * MINUTE, 'export function hostOf(text: string): string {\n  const url = new URL(text);\n  return url.host;\n}', 'code');
  await at(3 * 60 * MINUTE, '+44 20 7946 0958');
  await at(90 * MINUTE, 'hsl(200, 50%, 40%)', 'firefox');
  await s.clock(NOW - 40 * MINUTE);
  await s.capturePicture(320, 200, 'gimp');
  await at(12 * MINUTE, 'https://www.example.com/invoices/2026/december?view=all', 'firefox');
  await at(2 * MINUTE, 'Remember to send the invoice before Friday, and to attach the signed copy.', 'Slack.exe');
  await s.clock(NOW);
  const ids = await s.ids();
  const folder = await s.call<number>('save_folder', { id: null, name: 'Invoices', color: '#73c2ff' });
  await s.call('move_clips', { ids: [ids[1], ids[ids.length - 1]], folder });
  await s.call('pin_clips', { ids: [ids[0]], pinned: true });
  await s.call('copy_clip', { id: ids[4], paste: false });
  await s.call('copy_clip', { id: ids[4], paste: false });
}

describe.skipIf(!process.env.FENNIMAR_BRIDGE)('sidebar', () => {
  it('shows the wordmark, the recording state, every kind and the hint with no folders; hides counts of 0', async () => {
    await s.capture('hello there');
    await s.open();
    await expect.poll(() => s.page.locator('.brand').textContent()).toBe('Fennimar');
    await expect.poll(() => recording().textContent()).toBe('Recording copies');
    await expect.poll(() => recording().getAttribute('data-tip')).toBe('Pause recording');
    await expect.poll(() => s.page.locator('.recording-dot').evaluate((el) => getComputedStyle(el).animationName)).toBe('recording-pulse');
    await expect.poll(() => s.page.locator('.nav-hint').textContent()).toBe('Group clips you keep coming back to.');
    await expect.poll(() => countOf('All copies')).toBe('1');
    await expect.poll(() => countOf('Pinned')).toBe('');
    await expect.poll(() => countOf('Today')).toBe('1');
    const kinds = await s.page.locator('.sidebar .nav-item:has(.kind-dot)').allTextContents();
    expect(kinds).toEqual(['Links', 'Pictures', 'Code', 'Colours', 'Emails', 'Numbers', 'File paths', 'Copied files', 'Text1']);
    await expect.poll(() => s.page.locator('.sidebar-foot').textContent()).toBe('Quick paste from anywhereCtrlAltV1 clip · 11 B');

    // The history group is a navigation named "History"; the chosen entry is the current page.
    const group = s.page.getByRole('navigation', { name: 'History' });
    await expect.poll(() => group.getByRole('button').allTextContents()).toEqual(['All copies1', 'Pinned', 'Today1']);
    await expect.poll(() => nav('All copies').getAttribute('aria-current')).toBe('page');
  });

  it('shows a folder with no clips with its count 0 and chooses views and filters', async () => {
    await s.capture('https://example.com');
    await s.call('save_folder', { id: null, name: 'Empty one', color: '#ff94c8' });
    await s.open();
    await expect.poll(() => countOf('Empty one')).toBe('0');
    await expect.poll(() => s.page.locator('.nav-hint').count()).toBe(0);

    await nav('Links').click();
    await expect.poll(() => s.page.locator('.list-head h1').textContent()).toBe('Links');
    await expect.poll(() => nav('Links').getAttribute('aria-current')).toBe('page');
    await expect.poll(() => nav('All copies').getAttribute('aria-current')).toBeNull();

    await nav('Empty one').click();
    await expect.poll(() => s.page.locator('.list-head h1').textContent()).toBe('Empty one');
    await expect.poll(() => s.page.locator('.empty .hl').textContent()).toBe('Nothing here yet');

    await nav('Settings').click();
    await expect.poll(() => s.page.getByRole('heading', { name: 'Settings', level: 1 }).count()).toBe(1);
    await expect.poll(() => nav('Settings').getAttribute('aria-current')).toBe('page');
    await expect.poll(() => nav('Empty one').getAttribute('aria-current')).toBeNull();
    await nav('Snippets').click();
    await expect.poll(() => s.page.getByRole('heading', { name: 'Snippets', level: 1 }).count()).toBe(1);

    // Coming back to the history brings a fresh view for the chosen filter.
    await nav('Pinned').click();
    await expect.poll(() => s.page.locator('.empty .hl').textContent()).toBe('No pins yet');
  });

  it('switches recording with the button and follows a pause from the tray after "state-changed"', async () => {
    await s.open();
    await recording().click();
    await expect.poll(() => recording().textContent()).toBe('Paused');
    await expect.poll(() => recording().getAttribute('data-tip')).toBe('Start recording again');
    await expect.poll(() => toasts(s.page)).toEqual([]);
    await recording().click();
    await expect.poll(() => recording().textContent()).toBe('Recording copies');

    await s.call('harness.menu', { id: 'pause' });
    await expect.poll(() => recording().textContent()).toBe('Paused');
    await expect.poll(() => s.page.locator('.recording-dot').evaluate((el) => getComputedStyle(el).animationName)).toBe('none');
  });
});

describe.skipIf(!process.env.FENNIMAR_BRIDGE)('tooltips', () => {
  const tip = () => s.page.getByRole('tooltip');

  it('go away with their control or when a dialog covers it; a dialog’s own controls have theirs', async () => {
    await s.capture('soon gone');
    await s.open();
    const remove = s.page.getByRole('button', { name: 'Delete', exact: true });
    await remove.hover();
    await expect.poll(() => tip().textContent({ timeout: 1000 }).catch(() => null)).toBe('Delete (Del)');
    await screenshot(s.page, 'main-tooltip');
    // the clip goes elsewhere (the tray, the other window), and its preview with the button
    await s.call('delete_clips', { ids: await s.ids() });
    await expect.poll(() => remove.count()).toBe(0);
    await expect.poll(() => tip().count()).toBe(0);

    const newFolder = s.page.getByRole('button', { name: 'New folder' });
    const dialog = s.page.getByRole('dialog', { name: 'New folder' });
    const tipOf = (control: typeof newFolder) => async () => {
      await s.page.mouse.move(0, 0);
      await control.hover();
      await expect.poll(() => tip().textContent({ timeout: 1000 }).catch(() => null)).toBe(await control.getAttribute('data-tip'));
    };
    await tipOf(newFolder)();
    const box = (await tip().boundingBox())!;
    await newFolder.click();
    await dialog.waitFor();
    await expect.poll(() => tip().count()).toBe(0);
    // the pointer resting where the tip stood meets the scrim, which keeps every tip away
    await s.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await s.page.waitForTimeout(800);
    await expect.poll(() => tip().count()).toBe(0);
    expect(
      await s.page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.className, [box.x + box.width / 2, box.y + box.height / 2]),
    ).toBe('scrim');
    // the dialog's own controls have theirs, in front of the scrim
    await tipOf(dialog.getByRole('button', { name: 'Close' }))();
    await s.page.keyboard.press('Escape');
    await expect.poll(() => dialog.count()).toBe(0);
    await expect.poll(() => tip().count()).toBe(0);

    // a dialog that opens without a press (from the keyboard, say) covers the tip's control
    await tipOf(newFolder)();
    await newFolder.evaluate((button: HTMLElement) => button.click());
    await dialog.waitFor();
    await expect.poll(() => tip().count()).toBe(0);
    await screenshot(s.page, 'main-new-folder');
  });
});

describe.skipIf(!process.env.FENNIMAR_BRIDGE)('lock screen', () => {
  it('stands in for every view while locked, refuses a wrong passphrase and unlocks', async () => {
    await s.capture('a secret plan');
    await s.call('vault_enable', { passphrase: 'correct horse' });
    await s.open();
    await expect.poll(() => s.page.locator('.clips [role=option]').count()).toBe(1);
    await s.call('vault_lock');

    const field = s.page.getByRole('textbox', { name: 'Passphrase' });
    const unlock = s.page.getByRole('button', { name: 'Unlock' });
    await expect.poll(() => s.page.locator('.lock h1').textContent()).toBe('Your history is locked');
    await expect.poll(() => recording().textContent()).toBe('Locked · not recording');
    await expect.poll(() => recording().isDisabled()).toBe(true);
    await expect.poll(() => field.evaluate((el) => el === document.activeElement)).toBe(true);
    await expect.poll(() => unlock.isDisabled()).toBe(true);

    await nav('Settings').click();
    await expect.poll(() => nav('Settings').getAttribute('aria-current')).toBe('page');
    await expect.poll(() => s.page.locator('.lock').count()).toBe(1);
    await expect.poll(() => s.page.getByRole('heading', { name: 'Settings', level: 1 }).count()).toBe(0);
    await screenshot(s.page, 'main-lock-dark');

    await field.fill('wrong horse');
    await expect.poll(() => unlock.isDisabled()).toBe(false);
    await unlock.click();
    await expect.poll(() => toasts(s.page)).toEqual(["That passphrase isn't right"]);
    await expect.poll(() => field.inputValue()).toBe('');
    await expect.poll(() => unlock.isDisabled()).toBe(true);
    await expect.poll(() => s.page.locator('.lock').count()).toBe(1);

    // Enter tries at once; the chosen view comes back after unlocking.
    await field.fill('correct horse');
    await field.press('Enter');
    await expect.poll(() => s.page.getByRole('heading', { name: 'Settings', level: 1 }).count()).toBe(1);
    await expect.poll(() => toasts(s.page)).toContain('Unlocked');
    await expect.poll(() => recording().textContent()).toBe('Recording copies');
    await nav('All copies').click();
    await expect.poll(() => s.page.locator('.clips [role=option]').allTextContents()).toEqual([
      expect.stringContaining('a secret plan'),
    ]);
  });
});

describe.skipIf(!process.env.FENNIMAR_BRIDGE)('look', () => {
  for (const theme of ['dark', 'light'] as const) {
    it(`draws a realistic history in the ${theme} theme`, async () => {
      await fillRealistic();
      await s.open({ colorScheme: theme, viewport: { width: 1280, height: 820 } });
      await expect.poll(() => s.page.locator('.clips [role=option]').count()).toBe(9);
      await expect.poll(() => s.page.locator('.clips img.thumb').count()).toBe(1);
      await expect.poll(() => s.page.locator('.preview-body .text').count()).toBe(1);
      await s.page.waitForTimeout(400); // the rows' entry animation
      await screenshot(s.page, `main-history-${theme}`);

      // A search with highlights, the colour clip in the preview.
      await s.page.getByRole('textbox', { name: 'Search' }).fill('inv');
      await expect.poll(() => s.page.locator('.clips mark.hl').count()).toBeGreaterThan(1);
      await s.page.waitForTimeout(400);
      await screenshot(s.page, `main-search-${theme}`);

      await s.page.getByRole('button', { name: 'Clear search' }).click();
      await s.page.locator('.clips [role=option]', { hasText: 'hsl(200' }).click();
      await expect.poll(() => s.page.locator('.color-row').count()).toBe(3);
      await screenshot(s.page, `main-colour-${theme}`);

      await s.page.locator('.clips [role=option]', { hasText: 'Picture' }).click();
      await expect.poll(() => s.page.locator('.image-frame img').count()).toBe(1);
      await screenshot(s.page, `main-picture-${theme}`);

      await s.page.locator('.clips [role=option]', { hasText: 'hostOf' }).click();
      await expect.poll(() => s.page.locator('.code-line').count()).toBe(4);
      await nav('Invoices').click();
      await expect.poll(() => s.page.locator('.clips [role=option]').count()).toBe(2);
      await s.page.waitForTimeout(400);
      await screenshot(s.page, `main-folder-${theme}`);

      await s.call('vault_enable', { passphrase: 'correct horse' });
      await s.call('vault_lock');
      await expect.poll(() => s.page.locator('.lock').count()).toBe(1);
      await screenshot(s.page, `main-lock-${theme}`);
    });
  }
});
