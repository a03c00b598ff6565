// Every view and dialog of both windows, in both themes, checked by axe-core against WCAG 2.1
// A and AA and its best practices: no serious or critical violation anywhere. The keyboard's
// own rules (a dialog keeps the focus, Tab goes round the page, the list's active row) are
// checked beside them.
import { mkdirSync, readFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { Bridge, bridgeCommand } from './bridge';
import { launchBrowser, screenshot } from './browser';
import { QuickPage } from './quick-helpers';
import { serveStatic } from './server';
import { addWinningKeyCopy, until, useViewsSession, type ViewsSession } from './views-helpers';

const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const THEMES = ['dark', 'light'] as const;
const PASS = 'correct horse battery';

interface Found {
  id: string;
  impact: string | null;
  help: string;
  nodes: string[];
}

/**
 * The serious and critical violations axe finds in the page as it stands, once the page has
 * settled (no animation running, so colours are read at their end). The script is run through
 * the debugging protocol, which the page's content-security policy does not cover.
 */
async function violations(page: Page): Promise<Found[]> {
  await until(() => page.evaluate(() => document.getAnimations().filter((a) => a.playState === 'running' && a.effect?.getTiming().iterations !== Infinity).length)).toBe(0);
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(AXE);
  return page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run: (...args: unknown[]) => Promise<{ violations: any[] }> } }).axe;
    const result = await axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'] },
      resultTypes: ['violations'],
      // Experimental, and off in axe's own default set: it wants a list row's whole drawn text,
      // meta line included, inside its name. A row is named in the order it is spoken ("Link,
      // example.com/a, copied 2 min ago, from chromium"), its text in full within that name.
      rules: { 'label-content-name-mismatch': { enabled: false } },
    });
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.slice(0, 5).map((n: any) => n.target.join(' ')) }));
  });
}

async function fill(s: ViewsSession): Promise<void> {
  let now = 1_765_000_000_000;
  const capture = async (text: string, source?: string) => {
    now += 1000;
    await s.call('harness.clock', { now });
    await s.call('harness.capture', source ? { text, source } : { text });
  };
  await capture('Meeting notes for the design review on Thursday', 'gedit');
  await capture('https://example.com/a', 'chromium');
  await capture('function add(a, b) {\n  return a + b;\n}', 'code');
  await capture('#73C2FF');
  await capture('/home/me/Documents/report.pdf');
  const work = await s.call<number>('save_folder', { id: null, name: 'Work', color: '#FFE45C' });
  const ids = (await s.call<{ id: number }[]>('list_clips', { query: { limit: 10 } })).map((r) => r.id);
  await s.call('move_clips', { ids: [ids[4]], folder: work });
  await s.call('pin_clips', { ids: [ids[1]], pinned: true });
  const pixels = Buffer.alloc(40 * 20 * 4, 180).toString('base64');
  now += 1000;
  await s.call('harness.clock', { now });
  await s.call('harness.capture', { picture: { width: 40, height: 20, rgba: pixels } });
  await s.call('save_snippet', { id: null, name: 'Office address', keyword: ';addr', body: '1 Main Street\nSpringfield' });
  await s.call('harness.clock', { now: null });
}

const dialog = (page: Page) => page.getByRole('dialog');

/** Opens a dialog with its button, checks it, and closes it with Escape. */
async function checkDialog(s: ViewsSession, open: () => Promise<void>, name: string, found: Record<string, Found[]>) {
  await open();
  await dialog(s.page).waitFor();
  await until(() => s.page.evaluate(() => document.querySelector('[role=dialog]')?.contains(document.activeElement))).toBe(true);
  found[name] = await violations(s.page);
  await s.page.keyboard.press('Escape');
  await until(() => dialog(s.page).count()).toBe(0);
}

const session = useViewsSession();

describe.each(THEMES)('the main window in the %s theme', (theme) => {
  it('has no serious or critical violation in any view or dialog', async () => {
    const s = session();
    await fill(s);
    await s.open(theme);
    const { page } = s;
    const found: Record<string, Found[]> = {};
    await until(() => page.locator('.clips [role=option]').count()).toBe(6);

    for (const row of [0, 1, 3]) {
      await page.locator('.clips [role=option]').nth(row).click();
      await until(() => page.locator('.preview .preview-actions').count()).toBe(1);
      found[`history, row ${row}`] = await violations(page);
    }
    await screenshot(page, `a11y-history-${theme}`);
    const preview = page.locator('.preview-actions');
    await checkDialog(s, () => preview.getByRole('button', { name: /^(File|Move)$/ }).click(), 'file in a folder', found);
    await checkDialog(s, () => preview.getByRole('button', { name: 'Save as snippet' }).click(), 'save as snippet', found);
    await checkDialog(s, () => page.getByRole('button', { name: 'New folder' }).click(), 'new folder', found);

    await page.locator('.sidebar').getByRole('button', { name: /^Pinned/ }).click();
    await until(() => page.locator('h1').textContent()).toBe('Pinned');
    await page.getByLabel('Search').fill('nothing like this');
    await until(() => page.locator('.empty').count()).toBe(1);
    found['history, nothing matches'] = await violations(page);

    await page.locator('.sidebar').getByRole('button', { name: /^Snippets/ }).click();
    await until(() => page.locator('.editor').count()).toBe(1);
    found.snippets = await violations(page);

    await page.locator('.sidebar').getByRole('button', { name: /^Settings/ }).click();
    await until(() => page.locator('.settings h1').count()).toBe(1);
    found['settings, encryption off'] = await violations(page);
    await screenshot(page, `a11y-settings-${theme}`, '.settings');
    await checkDialog(s, () => page.getByRole('button', { name: 'Clear history' }).click(), 'clear history', found);
    await checkDialog(s, () => page.getByRole('button', { name: 'Delete everything' }).click(), 'delete everything', found);
    await checkDialog(s, () => page.getByRole('button', { name: 'Turn on' }).click(), 'encrypt your history', found);

    await s.call('vault_enable', { passphrase: PASS });
    await until(() => page.getByRole('button', { name: 'Lock now' }).count()).toBe(1);
    found['settings, encryption on'] = await violations(page);
    const sync = page.getByRole('region', { name: 'Sync' });
    await sync.getByRole('button', { name: 'Set up sync…' }).click();
    await until(() => sync.getByRole('textbox', { name: 'Sync folder' }).count()).toBe(1);
    found['settings, sync folder step'] = await violations(page);
    const folder = join(s.home, 'Sync');
    mkdirSync(folder, { recursive: true });
    await sync.getByRole('textbox', { name: 'Sync folder' }).fill(folder);
    await sync.getByRole('button', { name: 'Next' }).click();
    await until(() => sync.getByLabel('Sync passphrase').count()).toBe(1);
    found['settings, sync passphrase step'] = await violations(page);
    await sync.getByLabel('Sync passphrase').fill(PASS);
    await sync.getByRole('button', { name: 'Turn on' }).click();
    await until(() => sync.getByRole('button', { name: 'Sync now' }).count()).toBe(1);
    found['settings, sync on'] = await violations(page);
    // Another computer's key won while the passphrase was gone (the vault locked meanwhile).
    await addWinningKeyCopy(s.home, folder, PASS);
    await s.call('vault_lock');
    await s.call('vault_unlock', { passphrase: PASS });
    await sync.getByRole('button', { name: 'Sync now' }).click();
    await until(() => sync.getByRole('button', { name: 'Join' }).count()).toBe(1);
    found['settings, sync passphrase asked again'] = await violations(page);
    await checkDialog(s, () => page.getByRole('button', { name: 'Change passphrase' }).click(), 'change passphrase', found);
    await checkDialog(s, () => page.getByRole('button', { name: 'Turn encryption off' }).click(), 'turn encryption off', found);
    await s.call('vault_lock');
    await until(() => page.locator('.lock').count()).toBe(1);
    found['lock screen'] = await violations(page);

    expect(Object.entries(found).filter(([, v]) => v.length > 0)).toEqual([]);
  }, 240_000);
});

describe.each(THEMES)('the quick window in the %s theme', (theme) => {
  let bridge: Bridge;
  beforeAll(() => {
    if (!process.env.FENNIMAR_BRIDGE) throw new Error('These tests need the headless bridge');
  });

  it('has no serious or critical violation on any tab', async () => {
    const server = await serveStatic({ app: new URL('../dist/', import.meta.url).pathname });
    const browser = await launchBrowser();
    const dataDir = await mkdtemp(join(tmpdir(), 'fennimar-a11y-'));
    bridge = Bridge.start(bridgeCommand(), { FENNIMAR_DATA_DIR: dataDir });
    try {
      const quick = await QuickPage.open(browser, bridge, server.origin, theme);
      await quick.capture('https://example.com/a', 'chromium');
      await quick.capture('Meeting notes');
      await quick.saveSnippet(';addr', 'Office address', '1 Main Street');
      const found: Record<string, Found[]> = {};
      for (const tab of ['Recent', 'Pinned', 'Snippets']) {
        await quick.page.getByRole('tab', { name: tab }).click();
        await until(() => quick.page.getByRole('tab', { name: tab }).getAttribute('aria-selected')).toBe('true');
        found[tab] = await violations(quick.page);
      }
      expect(Object.entries(found).filter(([, v]) => v.length > 0)).toEqual([]);
      await quick.page.context().close();
    } finally {
      await bridge.close();
      await browser.close();
      await server.close();
      await rm(dataDir, { recursive: true, force: true });
    }
  }, 120_000);
});

describe('the keyboard in the main window', () => {
  it('keeps the focus inside a dialog for any number of Tabs and gives it back on closing', async () => {
    const s = session();
    await fill(s);
    await s.open('dark');
    const { page } = s;
    await until(() => page.locator('.clips [role=option]').count()).toBe(6);
    const file = page.locator('.preview-actions').getByRole('button', { name: /^(File|Move)$/ });
    await file.focus();
    await page.keyboard.press('Enter');
    await dialog(page).waitFor();
    const inDialog = () => page.evaluate(() => document.querySelector('[role=dialog]')!.contains(document.activeElement));
    await until(inDialog).toBe(true);
    // The page behind is out of reach for the keyboard and for screen readers.
    await until(() => page.locator('.main-window').evaluate((el) => (el as HTMLElement).inert && el.getAttribute('aria-hidden'))).toBe('true');
    for (let i = 0; i < 20; i++) {
      await page.keyboard.press(i % 5 === 4 ? 'Shift+Tab' : 'Tab');
      await until(inDialog).toBe(true);
    }
    await page.keyboard.press('Escape');
    await until(() => page.evaluate(() => document.activeElement?.textContent)).toBe('File');
  });

  it('goes round the page with Tab, with no stop outside it', async () => {
    const s = session();
    await fill(s);
    await s.open('dark');
    const { page } = s;
    await until(() => page.locator('.clips [role=option]').count()).toBe(6);
    const seen = new Set<string>();
    for (let i = 0; i < 60; i++) {
      await page.keyboard.press('Tab');
      const at = () => page.evaluate(() => (document.activeElement === document.body ? 'body' : document.activeElement?.outerHTML.slice(0, 60)));
      await until(at).not.toBe('body');
      seen.add((await at())!);
    }
    expect(seen.size).toBeGreaterThan(10);
  });

  it('says the chosen row to screen readers as the list is arrowed through', async () => {
    const s = session();
    await fill(s);
    await s.open('dark');
    const { page } = s;
    await until(() => page.locator('.clips [role=option]').count()).toBe(6);
    const search = page.getByRole('textbox', { name: 'Search' });
    const active = () =>
      search.evaluate((el) => document.getElementById(el.getAttribute('aria-activedescendant') ?? '')?.getAttribute('aria-label'));
    // Pinned clips come first.
    await until(active).toMatch(/^Colour, #73C2FF, copied .*, pinned$/);
    await page.keyboard.press('ArrowDown');
    await until(active).toMatch(/^Picture 40×20, copied /);
    await page.keyboard.press('ArrowDown');
    await until(active).toMatch(/^File path, \/home\/me\/Documents\/report\.pdf, copied /);
    // A second Escape leaves the field for the list, where the focus still shows.
    await page.keyboard.press('Escape');
    await until(() => page.evaluate(() => document.activeElement?.getAttribute('role'))).toBe('listbox');
  });

  it('moves the sidebar’s selection with the arrow keys, not the list’s', async () => {
    const s = session();
    await fill(s);
    await s.open('dark');
    const { page } = s;
    await until(() => page.locator('.clips [role=option]').count()).toBe(6);
    await page.locator('.sidebar').getByRole('button', { name: /^All copies/ }).focus();
    await page.keyboard.press('ArrowDown');
    await until(() => page.locator('h1').textContent()).toBe('Pinned');
    await until(() => page.evaluate(() => document.activeElement?.textContent)).toMatch(/^Pinned/);
    await page.keyboard.press('ArrowDown');
    await until(() => page.locator('h1').textContent()).toBe('Copied today');
  });
});

describe('the focus after each action', () => {
  /** What has the focus: its name, or "body" when the focus went nowhere. */
  const focus = (page: Page) =>
    page.evaluate(() => {
      const a = document.activeElement;
      if (!a || a === document.body) return 'body';
      return a.getAttribute('aria-label') || a.textContent!.trim();
    });

  it('stays on a control that shows it, whatever the action took away', async () => {
    const s = session();
    await fill(s);
    await s.open('dark');
    const { page } = s;
    await until(() => page.locator('.clips [role=option]').count()).toBe(6);

    // Filing a clip: back on the button that opened the dialog.
    await page.locator('.clips [role=option]').nth(1).click();
    await page.locator('.preview-actions').getByRole('button', { name: 'File', exact: true }).focus();
    await page.keyboard.press('Enter');
    await dialog(page).getByRole('button', { name: /^Work/ }).click();
    await until(() => focus(page)).toBe('Move');

    // A new folder made with Enter: back on the sidebar's "New folder".
    await page.getByRole('button', { name: 'New folder' }).focus();
    await page.keyboard.press('Enter');
    await until(() => focus(page)).toBe('Folder name');
    await page.keyboard.type('Home');
    await page.keyboard.press('Enter');
    await until(() => dialog(page).count()).toBe(0);
    await until(() => focus(page)).toBe('New folder');

    await page.locator('.sidebar').getByRole('button', { name: /^Settings/ }).click();
    const settings = page.locator('.settings');
    await settings.waitFor();

    // Recording a shortcut, and Escape in the recorder: on "Change", the page where it was.
    for (const key of ['Control+Alt+KeyB', 'Escape']) {
      const change = page.getByRole('button', { name: /Change$/ });
      await change.focus();
      const scrolled = await settings.evaluate((el) => el.scrollTop);
      await page.keyboard.press('Enter');
      await until(() => focus(page)).toBe('New shortcut');
      await page.keyboard.press(key);
      await until(() => focus(page)).toMatch(/Change$/);
      await until(() => settings.evaluate((el) => el.scrollTop)).toBe(scrolled);
    }

    // A program taken off a list: on what is left of that list.
    const remove = page.getByRole('button', { name: /^Stop ignoring / }).first();
    const removed = await remove.getAttribute('aria-label');
    await remove.focus();
    await page.keyboard.press('Enter');
    await until(() => page.getByRole('button', { name: removed! }).count()).toBe(0);
    await until(() => focus(page)).toMatch(/^Stop ignoring |^Add /);

    // Turning the vault on: on the encryption's controls, which replaced "Turn on".
    await page.getByRole('button', { name: 'Turn on' }).focus();
    await page.keyboard.press('Enter');
    await until(() => focus(page)).toBe('Passphrase');
    await page.keyboard.type(PASS);
    await page.keyboard.press('Enter');
    await until(() => focus(page)).toBe('Repeat passphrase');
    await page.keyboard.type(PASS);
    await page.keyboard.press('Enter');
    await until(() => page.getByRole('button', { name: 'Lock now' }).count(), { timeout: 60_000 }).toBe(1);
    await until(() => focus(page)).toBe('Lock now');
  }, 120_000);
});
