// The quick-paste window in Debian's Chromium at 720 × 480, against the bridge: the keys, the
// entries, choosing with and without paste, and the reset on "quick-shown". Run against the real
// headless bridge (FENNIMAR_BRIDGE), the bridge's harness reports the window's visibility, the
// pastes asked for and the clipboard.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { Bridge, bridgeCommand } from './bridge';
import { launchBrowser, screenshot } from './browser';
import { QuickPage } from './quick-helpers';
import { serveStatic, type StaticServer } from './server';

const DIST = new URL('../dist/', import.meta.url).pathname;
// Everything here needs the real back end; the stand-in answers only app_info.
const real = Boolean(process.env.FENNIMAR_BRIDGE);

let browser: Browser;
let server: StaticServer;
let bridge: Bridge;
let dataDir: string;
let quick: QuickPage | undefined;

beforeAll(async () => {
  server = await serveStatic({ app: DIST });
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

beforeEach(async () => {
  dataDir = await mkdtemp(join(tmpdir(), 'fennimar-quick-'));
  bridge = Bridge.start(bridgeCommand(), { FENNIMAR_DATA_DIR: dataDir });
});

afterEach(async () => {
  if (quick) {
    expect(await quick.watch.violations()).toEqual([]);
    expect(quick.watch.offsite).toEqual([]);
    expect(quick.watch.consoleErrors).toEqual([]);
    expect(quick.watch.pageErrors).toEqual([]);
    await quick.close();
    quick = undefined;
  }
  await bridge.close();
  await rm(dataDir, { recursive: true, force: true });
});

async function open(colorScheme: 'dark' | 'light' = 'dark', beforeLoad?: (page: Page) => Promise<void>): Promise<QuickPage> {
  quick = await QuickPage.open(browser, bridge, server.origin, colorScheme, beforeLoad);
  return quick;
}

declare global {
  interface Window {
    __releaseInfo?: () => void;
  }
}

/** Holds back the answers to "app_info" until the test releases them. */
async function holdAppInfo(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const ipc = window.webkit!.messageHandlers!.ipc!;
    const post = ipc.postMessage.bind(ipc);
    let release!: () => void;
    const released = new Promise<void>((done) => (release = done));
    window.__releaseInfo = release;
    ipc.postMessage = async (message) => {
      const result = await post(message);
      if (message.cmd === 'app_info') await released;
      return result;
    };
  });
}

describe.runIf(real)('quick window', () => {
  it('does nothing on an empty history: Enter, the arrows and Ctrl+1', async () => {
    const q = await open();
    await q.show();
    await expect.poll(() => q.emptyText()).toBe('Copy something first');
    await expect.poll(() => q.searchFocused()).toBe(true);
    for (const key of ['Enter', 'ArrowDown', 'ArrowUp', 'Control+1', 'Shift+Enter']) await q.page.keyboard.press(key);
    // Typing afterwards shows that the keys above were handled (in order) and typed nothing.
    await q.page.keyboard.type('x');
    await expect.poll(() => q.emptyText()).toBe('Nothing matches');
    await expect.poll(() => q.searchValue()).toBe('x');
    expect([q.count('copy_clip'), q.count('use_snippet'), q.count('hide_quick')]).toEqual([0, 0, 0]);
    await expect.poll(async () => (await q.shell()).quickVisible).toBe(true);
    await expect.poll(() => q.toasts()).toEqual([]);
  });

  it('empties the search on Escape and hides the window on a second Escape', async () => {
    const q = await open();
    await q.capture('first words');
    await q.show();
    await q.page.keyboard.type('abc');
    await expect.poll(() => q.emptyText()).toBe('Nothing matches');
    await q.page.keyboard.press('Escape');
    await expect.poll(() => q.searchValue()).toBe('');
    await expect.poll(() => q.texts()).toEqual(['first words']);
    await expect.poll(async () => (await q.shell()).quickVisible).toBe(true);
    await q.page.keyboard.press('Escape');
    await expect.poll(async () => (await q.shell()).quickVisible).toBe(false);
    await expect.poll(() => q.count('hide_quick')).toBe(1);
    expect(q.count('copy_clip')).toBe(0);
  });

  it('goes round the tabs with Tab and back with Shift+Tab, keeping the focus in the search field', async () => {
    const q = await open();
    await q.capture('one');
    await q.capture('two');
    await q.show();
    await expect.poll(() => q.selectedTab()).toEqual(['Recent']);
    await expect.poll(() => q.page.locator('[role=tab]').evaluateAll((tabs) => tabs.map((t) => (t as HTMLElement).tabIndex))).toEqual([-1, -1, -1]);
    // Both entries are listed before the highlight moves: an arrow can't go past the last entry.
    await expect.poll(() => q.texts()).toEqual(['two', 'one']);
    await q.page.keyboard.press('ArrowDown');
    await expect.poll(() => q.page.locator('.quick-item[aria-selected=true] .quick-text').textContent()).toBe('one');

    await q.page.keyboard.press('Tab');
    await expect.poll(() => q.selectedTab()).toEqual(['Pinned']);
    await expect.poll(() => q.emptyText()).toBe('Nothing pinned yet');
    await q.page.keyboard.press('Tab');
    await expect.poll(() => q.selectedTab()).toEqual(['Snippets']);
    await expect.poll(() => q.placeholder()).toBe('Find a snippet…');
    await expect.poll(() => q.emptyText()).toBe('No snippets yet');
    await q.page.keyboard.press('Tab');
    await expect.poll(() => q.selectedTab()).toEqual(['Recent']);
    await expect.poll(() => q.placeholder()).toBe('Search what you’ve copied…');
    // Each Tab moved the highlight back to the first entry.
    await expect.poll(() => q.texts()).toEqual(['two', 'one']);
    await expect.poll(() => q.page.locator('.quick-item[aria-selected=true] .quick-text').textContent()).toBe('two');

    await q.page.keyboard.press('Shift+Tab');
    await expect.poll(() => q.selectedTab()).toEqual(['Snippets']);
    await expect.poll(() => q.searchFocused()).toBe(true);
  });

  it('lists pinned clips on "pinned"; a click on a tab keeps the highlighted position', async () => {
    const q = await open();
    await q.capture('alpha');
    await q.capture('beta');
    await q.capture('gamma');
    const [gamma, , alpha] = await q.clipIds(); // the newest first
    await q.call('pin_clips', { ids: [alpha, gamma], pinned: true });
    await q.show();
    await expect.poll(() => q.texts()).toEqual(['gamma', 'alpha', 'beta']);
    await q.page.keyboard.press('ArrowDown');
    await q.page.keyboard.press('ArrowDown');
    await expect.poll(() => q.page.locator('.quick-item .nth').allTextContents()).toEqual(['3']);
    await q.page.getByRole('tab', { name: 'Pinned' }).click();
    await expect.poll(() => q.texts()).toEqual(['gamma', 'alpha']);
    // Position 2 lies beyond the two pinned clips: the last one is the current entry.
    await expect.poll(() => q.selected()).toEqual([`clip-${alpha}`]);
    await expect.poll(() => q.previewText()).toMatch(/^alpha/);
    await expect.poll(() => q.searchFocused()).toBe(true);
  });

  it('pastes the chosen clip on Enter after a few letters typed', async () => {
    const q = await open();
    await q.capture('ship the invoice to Oslo', 'thunderbird');
    await q.capture('unrelated words');
    await q.capture('meeting notes for Tuesday');
    await q.show();
    await expect.poll(() => q.texts()).toEqual(['meeting notes for Tuesday', 'unrelated words', 'ship the invoice to Oslo']);
    await q.page.keyboard.type('invo');
    await expect.poll(() => q.texts()).toEqual(['ship the invoice to Oslo']);
    // The match is marked in the entry's text.
    await expect.poll(() => q.page.locator('.quick-item mark.hl').allTextContents()).toEqual(['invoice']);
    await expect.poll(() => q.previewText()).toMatch(/ship the invoice to Oslo\n.* · thunderbird$/);
    await expect.poll(() => q.page.locator('.quick-item .nth').allTextContents()).toEqual(['1']);
    await q.page.keyboard.press('Enter');
    await expect.poll(() => q.shell()).toEqual({ quickVisible: false, pastes: 1 });
    await expect.poll(() => q.clipboardText()).toBe('ship the invoice to Oslo');
    // The back end hid the window; the page did not.
    expect(q.count('hide_quick')).toBe(0);
  });

  it('rewrites its rows in place as a search narrows the list, with each row showing its own entry', async () => {
    const q = await open();
    await q.capture('alpha one');
    await q.capture('https://example.com/beta');
    await q.capture('alpha two');
    await q.show();
    await expect.poll(() => q.texts()).toEqual(['alpha two', 'https://example.com/beta', 'alpha one']);
    // The rows on show are tagged: the same elements must carry the search's entries.
    await q.page.evaluate(() =>
      document.querySelectorAll('.quick-item').forEach((row, i) => ((row as HTMLElement).dataset.tag = String(i))),
    );
    await q.page.keyboard.type('one');
    await expect.poll(() => q.texts()).toEqual(['alpha one']);
    await q.page.keyboard.press('Backspace');
    await q.page.keyboard.press('Backspace');
    await q.page.keyboard.press('Backspace');
    await q.page.keyboard.type('beta');
    await expect.poll(() => q.texts()).toEqual(['https://example.com/beta']);
    const row = q.page.locator('.quick-item');
    await expect.poll(() => row.getAttribute('data-tag')).toBe('0');
    // Its chip, entry and highlight are the new entry's, not the old row's.
    await expect.poll(() => row.locator('.kind-chip').getAttribute('class')).toContain('k-link');
    await expect.poll(() => row.getAttribute('data-entry')).toBe(`clip-${(await q.clipIds())[1]}`);
    await expect.poll(() => row.locator('mark.hl').allTextContents()).toEqual(['beta']);
  });

  it('with auto-paste off says "copy" and only copies on Enter, then hides the window', async () => {
    const q = await open();
    await q.capture('older');
    await q.capture('newer');
    await expect.poll(() => q.footText()).toMatch(/^↵ paste/);
    await q.changeSettings({ autoPaste: false });
    await expect.poll(() => q.footText()).toMatch(/^↵ copy\b/);
    await q.show();
    await expect.poll(() => q.texts()).toEqual(['newer', 'older']);
    await q.page.keyboard.press('Enter');
    await expect.poll(async () => (await q.shell()).quickVisible).toBe(false);
    await expect.poll(() => q.clipboardText()).toBe('newer');
    await expect.poll(() => q.count('hide_quick')).toBe(1);
    expect((await q.shell()).pastes).toBe(0);
  });

  it('counts auto-paste as on until the application information arrives', async () => {
    const info = await bridge.request('app_info');
    if ('error' in info) throw new Error(info.error);
    const settings = (info.ok as { settings: Record<string, unknown> }).settings;
    expect(await bridge.request('save_settings', { settings: { ...settings, autoPaste: false } })).not.toHaveProperty('error');

    const q = await open('dark', holdAppInfo);
    await q.capture('pasted all the same');
    await q.show();
    await expect.poll(() => q.texts()).toEqual(['pasted all the same']);
    await expect.poll(() => q.footText()).toMatch(/^↵ paste/);
    await q.page.keyboard.press('Enter');
    await expect.poll(() => q.shell()).toEqual({ quickVisible: false, pastes: 1 });
    await expect.poll(() => q.clipboardText()).toBe('pasted all the same');

    await q.page.evaluate(() => window.__releaseInfo!());
    await expect.poll(() => q.footText()).toMatch(/^↵ copy\b/);
  });

  it('only copies on Shift+Enter, and on a click pastes', async () => {
    const q = await open();
    await q.capture('older');
    await q.capture('newer');
    await q.show();
    await expect.poll(() => q.texts()).toEqual(['newer', 'older']);
    await q.page.keyboard.press('ArrowDown');
    await expect.poll(() => q.page.locator('.quick-item .nth').allTextContents()).toEqual(['2']);
    await q.page.keyboard.press('Shift+Enter');
    await expect.poll(async () => (await q.shell()).quickVisible).toBe(false);
    await expect.poll(() => q.clipboardText()).toBe('older');
    expect((await q.shell()).pastes).toBe(0);

    // Copying "older" made it the most recently used clip.
    await q.show();
    await expect.poll(() => q.texts()).toEqual(['older', 'newer']);
    const second = q.page.locator('.quick-item').nth(1);
    // A hand moving over the entry: the pointer arrives, then moves on within it.
    await second.hover({ position: { x: 40, y: 10 } });
    await second.hover({ position: { x: 44, y: 12 } });
    await expect.poll(() => second.getAttribute('aria-selected')).toBe('true');
    await second.click();
    await expect.poll(() => q.shell()).toEqual({ quickVisible: false, pastes: 1 });
    await expect.poll(() => q.clipboardText()).toBe('newer');
  });

  it('opened under a pointer resting over the list, highlights the newest clip, whatever is drawn or scrolled under the pointer', async () => {
    const q = await open();
    for (let i = 1; i <= 30; i++) await q.capture(`clip number ${i}`);
    // The pointer rests where the fourth entry is drawn. The window system reports a pointer at
    // rest again whenever a window is shown under it or what lies under it changes; the engine
    // hands that on to the page as mouse events at the same place.
    const rest = () => q.page.mouse.move(120, 230);
    await rest();
    await q.show();
    await expect.poll(async () => (await q.texts())[0]).toBe('clip number 30');
    await rest();
    const underPointer = () =>
      q.page.evaluate(() => document.elementFromPoint(120, 230)?.closest('.quick-item')?.getAttribute('data-entry') ?? null);
    await expect.poll(underPointer).toMatch(/^clip-/);
    // The list scrolled, a clip arriving, a search typed and cleared, all under the still pointer.
    await q.page.evaluate(() => document.getElementById('quick-list')!.scrollBy(0, 40));
    await rest();
    await q.page.evaluate(() => document.getElementById('quick-list')!.scrollTo(0, 0));
    await rest();
    await q.capture('the newest clip');
    await expect.poll(async () => (await q.texts())[0]).toBe('the newest clip');
    await rest();
    await q.page.keyboard.type('clip');
    await expect.poll(async () => (await q.texts()).length).toBeGreaterThan(5);
    await rest();
    await q.page.keyboard.press('Escape');
    await expect.poll(() => q.searchValue()).toBe('');
    await expect.poll(async () => (await q.texts())[0]).toBe('the newest clip');
    await rest();
    const [newest] = await q.clipIds();
    await expect.poll(() => q.selected()).toEqual([`clip-${newest}`]);
    await q.page.keyboard.press('Enter');
    await expect.poll(() => q.shell()).toEqual({ quickVisible: false, pastes: 1 });
    expect(await q.clipboardText()).toBe('the newest clip');
    // Shown again with the pointer where it was; a real move then highlights the entry under it.
    await q.show();
    await rest();
    await expect.poll(() => q.selected()).toEqual([`clip-${newest}`]);
    await q.page.mouse.move(124, 232, { steps: 3 });
    await expect.poll(() => q.selected()).not.toEqual([`clip-${newest}`]);
    expect(await q.selected()).toEqual([await underPointer()]);
  });

  it('previews the first lines of a multi-line clip, at most twenty, fetched for the highlighted entry only', async () => {
    const q = await open();
    const code = 'def total(items):\n    return sum(i.price for i in items)\n\nprint(total(cart))';
    const long = Array.from({ length: 30 }, (_, i) => `paragraph line ${i + 1}`).join('\n');
    await q.capture(code, 'code');
    await q.capture(long, 'firefox');
    await q.capture('one line only');
    await q.show();
    await expect.poll(() => q.texts()).toEqual(['one line only', 'paragraph line 1', 'def total(items):']);
    await expect.poll(() => q.previewText()).toMatch(/^one line only\n/);
    expect(q.count('clip_head')).toBe(0);
    await q.page.keyboard.press('ArrowDown');
    await expect.poll(() => q.previewText()).toContain('paragraph line 20');
    const shown = (await q.previewText()).split('\n');
    expect(shown.slice(0, 20)).toEqual(long.split('\n').slice(0, 20));
    expect(shown).not.toContain('paragraph line 21');
    await q.page.keyboard.press('ArrowDown');
    await expect.poll(() => q.previewText()).toMatch(/^def total\(items\):\n {4}return sum\(i\.price for i in items\)\n\nprint\(total\(cart\)\)\n/);
    expect(q.count('clip_head')).toBe(2);
    await screenshot(q.page, 'quick-preview-lines');
  });

  it('pastes a formatted clip with its formatting on Enter and as plain text on Alt+Enter', async () => {
    const q = await open();
    await q.call('harness.copy_elsewhere', { text: 'Bold text', kept: { 'text/html': '<b>Bold text</b>' } });
    expect(await q.call('harness.poll')).toBe('stored');
    await q.show();
    await expect.poll(() => q.texts()).toEqual(['Bold text']);
    expect(await q.footText()).toContain('plain text');
    const kept = async () => (await q.call<{ kept?: Record<string, string> } | null>('harness.clipboard'))?.kept;

    await q.page.keyboard.press('Alt+Enter');
    await expect.poll(() => q.shell()).toEqual({ quickVisible: false, pastes: 1 });
    expect(await q.clipboardText()).toBe('Bold text');
    expect(await kept()).toEqual({});

    await q.show();
    await q.page.keyboard.press('Enter');
    await expect.poll(() => q.shell()).toEqual({ quickVisible: false, pastes: 2 });
    expect(await kept()).toEqual({ 'text/html': '<b>Bold text</b>' });
  });

  it('finds a snippet by its exact keyword on "recent", spaces around it too, and pastes it expanded', async () => {
    const q = await open();
    await q.capture('notes from the history');
    const addr = await q.saveSnippet(';addr', 'Home address', 'Reply to {clipboard} soon');
    await q.saveSnippet(';address', 'Work address', 'Office 4');
    await q.call('harness.copy_elsewhere', { text: 'Ada' });
    await q.show();
    await expect.poll(() => q.texts()).toEqual(['notes from the history']);

    await q.page.keyboard.type('  ;ADDR ');
    await expect.poll(() => q.entries()).toEqual([`snippet-${addr}`]);
    await expect.poll(() => q.texts()).toEqual(['Home address ;addr']);
    await expect.poll(() => q.selected()).toEqual([`snippet-${addr}`]);
    await expect.poll(() => q.previewText()).toBe('Reply to {clipboard} soon');

    // A text that a keyword merely contains finds no snippet on "recent"…
    await q.page.keyboard.press('Escape');
    await q.page.keyboard.type(';ad');
    await expect.poll(() => q.emptyText()).toBe('Nothing matches');
    // …but on "snippets" it matches by containment.
    await q.page.keyboard.press('Shift+Tab');
    await expect.poll(() => q.texts()).toEqual(['Home address ;addr', 'Work address ;address']);

    await q.page.keyboard.press('Escape');
    await q.page.keyboard.press('Tab');
    await expect.poll(() => q.selectedTab()).toEqual(['Recent']);
    await q.page.keyboard.type(';addr');
    await expect.poll(() => q.entries()).toEqual([`snippet-${addr}`]);
    await q.page.keyboard.press('Enter');
    await expect.poll(() => q.shell()).toEqual({ quickVisible: false, pastes: 1 });
    await expect.poll(() => q.clipboardText()).toBe('Reply to Ada soon');
  });

  it('leaves out locked clips', async () => {
    const q = await open();
    await q.capture('kept under lock');
    await q.capture('another one');
    await q.show();
    await expect.poll(() => q.texts()).toEqual(['another one', 'kept under lock']);
    await q.call('vault_enable', { passphrase: 'correct horse battery' });
    await q.call('vault_lock');
    const rows = await q.call<{ locked: boolean }[]>('list_clips', { query: {} });
    expect(rows.map((r) => r.locked)).toEqual([true, true]);
    // the list holds clips, so it is not empty: it is locked
    await expect.poll(() => q.lockedText()).toBe('Fennimar is locked');
    await expect.poll(() => q.texts()).toEqual([]);
  });

  it('says that Fennimar is locked on every tab, and Enter or the link opens the main window', async () => {
    const q = await open();
    await q.capture('kept under lock');
    await q.saveSnippet(';addr', 'Home address', '221B Baker Street');
    await q.call('vault_enable', { passphrase: 'correct horse battery' });
    await q.call('vault_lock');
    await q.show();
    await expect.poll(() => q.lockedText()).toBe('Fennimar is locked');
    await expect.poll(() => q.page.locator('.quick-empty').count()).toBe(0);
    for (const tab of ['Pinned', 'Snippets', 'Recent']) {
      await q.page.keyboard.press('Tab');
      await expect.poll(() => q.selectedTab()).toEqual([tab]);
      await expect.poll(() => q.lockedText()).toBe('Fennimar is locked');
    }
    // typing, arrows and Ctrl+1 choose nothing; the locked state stays
    await q.page.keyboard.type(';addr');
    for (const key of ['ArrowDown', 'Control+1', 'Alt+1']) await q.page.keyboard.press(key);
    await expect.poll(() => q.searchValue()).toBe(';addr');
    await expect.poll(() => q.lockedText()).toBe('Fennimar is locked');
    await expect.poll(() => q.footText()).toContain('unlock');
    expect(q.count('open_main')).toBe(0);

    await q.page.keyboard.press('Enter');
    await expect.poll(() => q.count('open_main')).toBe(1);
    await q.page.keyboard.press('Shift+Enter');
    await expect.poll(() => q.count('open_main')).toBe(2);
    await q.page.getByRole('button', { name: 'Unlock in the main window' }).click();
    await expect.poll(() => q.count('open_main')).toBe(3);
    expect([q.count('copy_clip'), q.count('use_snippet'), q.count('hide_quick')]).toEqual([0, 0, 0]);
    await expect.poll(() => q.toasts()).toEqual([]);
    await screenshot(q.page, 'quick-locked');

    // unlocked again, the clips come back
    await q.call('vault_unlock', { passphrase: 'correct horse battery' });
    await q.page.keyboard.press('Escape');
    await expect.poll(() => q.texts()).toEqual(['kept under lock']);
    await expect.poll(() => q.lockedText()).toBeNull();
  });

  it('shows a sensitive clip by its masked preview, without highlights, and hides it in the preview', async () => {
    const q = await open();
    await q.changeSettings({ secretPolicy: 'mask' });
    const secret = '-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmU\n-----END OPENSSH PRIVATE KEY-----';
    await q.capture(secret);
    await q.capture('private matters');
    const [row] = await q.call<{ preview: string; sensitive: boolean }[]>('list_clips', { query: { text: 'openssh' } });
    expect(row.sensitive).toBe(true);
    await q.show();
    await q.page.keyboard.type('openssh');
    await expect.poll(() => q.texts()).toEqual([row.preview]);
    await expect.poll(() => q.page.locator('.quick-item mark').count()).toBe(0);
    await expect.poll(() => q.previewText()).toMatch(/^•••••••• \(hidden\)\n/);
    await expect.poll(() => q.page.locator('.quick').innerText()).not.toContain('b3BlbnNzaC1rZXkt');
  });

  it('starts afresh on "quick-shown" after a search on "snippets", with the lists kept current while hidden', async () => {
    const q = await open();
    await q.capture('before');
    await q.saveSnippet(';sig', 'Signature', 'Kind regards');
    await q.show();
    await q.page.keyboard.press('Tab');
    await q.page.keyboard.press('Tab');
    await expect.poll(() => q.selectedTab()).toEqual(['Snippets']);
    await q.page.keyboard.type('kind');
    await expect.poll(() => q.texts()).toEqual(['Signature ;sig']);
    await q.page.keyboard.press('Escape');
    await expect.poll(() => q.searchValue()).toBe('');
    await q.page.keyboard.type('sig');
    await q.call('hide_quick');
    await q.page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());

    await q.capture('copied while hidden');
    await q.show();
    await expect.poll(() => q.selectedTab()).toEqual(['Recent']);
    await expect.poll(() => q.searchValue()).toBe('');
    await expect.poll(() => q.texts()).toEqual(['copied while hidden', 'before']);
    await expect.poll(() => q.searchFocused()).toBe(true);
    await expect.poll(() => q.selected()).toEqual([(await q.entries())[0]]);
  });

  it('shows each highlighted picture’s own thumbnail, never the one before', async () => {
    const q = await open();
    await q.capturePicture(40, 30, [220, 30, 30, 255]);
    await q.capturePicture(30, 40, [30, 60, 220, 255]);
    const [blue, red] = await q.clipIds();
    const thumb = async (id: number) => (await q.call<{ image: string }>('clip_detail', { id, full: false })).image;
    const [blueUrl, redUrl] = [await thumb(blue), await thumb(red)];
    expect(blueUrl).not.toBe(redUrl);

    // Every change of the page is checked: a picture in the preview belongs to the selected entry.
    await q.page.evaluate(() => {
      const w = window as unknown as { __wrongThumb: string[] };
      w.__wrongThumb = [];
      const check = () => {
        const img = document.querySelector<HTMLImageElement>('.quick-preview img.thumb');
        const selected = document.querySelector('.quick-item[aria-selected=true]')?.getAttribute('data-entry');
        if (img && `clip-${img.dataset.clip}` !== selected) w.__wrongThumb.push(`${img.dataset.clip} under ${selected}`);
      };
      new MutationObserver(check).observe(document.body, { subtree: true, childList: true, attributes: true });
    });
    const shown = () => q.page.locator('.quick-preview img.thumb').evaluate((img) => [(img as HTMLImageElement).dataset.clip, (img as HTMLImageElement).src]);
    await q.show();
    await expect.poll(() => q.entries()).toEqual([`clip-${blue}`, `clip-${red}`]);
    await expect.poll(shown).toEqual([String(blue), blueUrl]);
    await q.page.keyboard.press('ArrowDown');
    await expect.poll(shown).toEqual([String(red), redUrl]);
    await q.page.keyboard.press('ArrowUp');
    await expect.poll(shown).toEqual([String(blue), blueUrl]);
    await q.page.keyboard.press('ArrowDown');
    await expect.poll(shown).toEqual([String(red), redUrl]);
    await expect.poll(() => q.page.evaluate(() => (window as unknown as { __wrongThumb: string[] }).__wrongThumb)).toEqual([]);
    // The thumbnails were fetched once each.
    await expect.poll(() => q.count('clip_detail')).toBe(2);
  });

  it('swallows Alt+2 on a list of one entry; Alt+1 pastes the first', async () => {
    const q = await open();
    await q.capture('the only one');
    await q.show();
    await expect.poll(() => q.texts()).toEqual(['the only one']);
    await q.page.keyboard.press('Alt+2');
    await q.page.keyboard.type('q');
    await expect.poll(() => q.searchValue()).toBe('q');
    expect(q.count('copy_clip')).toBe(0);
    await expect.poll(async () => (await q.shell()).quickVisible).toBe(true);
    await q.page.keyboard.press('Escape');
    await expect.poll(() => q.texts()).toEqual(['the only one']);
    await q.page.keyboard.press('Alt+1');
    await expect.poll(() => q.shell()).toEqual({ quickVisible: false, pastes: 1 });
    await expect.poll(() => q.clipboardText()).toBe('the only one');
  });

  it('hides the window after a failed copy without paste, its error toast showing first', async () => {
    const q = await open();
    await q.capture('soon gone');
    await q.show();
    await expect.poll(() => q.texts()).toEqual(['soon gone']);
    // The page keeps showing the clip that another window deletes.
    const resume = await q.holdEvents();
    await q.call('delete_clips', { ids: await q.clipIds() });
    await q.page.keyboard.press('Shift+Enter');
    await expect.poll(async () => (await q.shell()).quickVisible).toBe(false);
    await expect.poll(() => q.toasts()).toEqual(['That clip is gone']);
    const order = q.pageCommands().filter((c) => c === 'copy_clip' || c === 'hide_quick');
    expect(order).toEqual(['copy_clip', 'hide_quick']);
    await resume();
  });

  /** The rows of the history as the back end lists them, with what an undo must bring back. */
  async function historyRows(q: QuickPage) {
    const rows = await q.call<{ id: number; preview: string; pinned: boolean; folderId: number | null; createdAt: number; usedAt: number }[]>(
      'list_clips',
      { query: {} },
    );
    return rows.map(({ id, preview, pinned, folderId, createdAt, usedAt }) => ({ id, preview, pinned, folderId, createdAt, usedAt }));
  }

  /** Three clips, the two newer ones pinned and the middle one also filed: "newest", "filed", "oldest". */
  async function withAFiledPin(q: QuickPage): Promise<number> {
    await q.capture('oldest');
    await q.capture('filed');
    await q.capture('newest');
    const [newest, filed] = await q.clipIds();
    const folder = await q.call<number>('save_folder', { id: null, name: 'Work', color: '#3b82f6' });
    await q.call('pin_clips', { ids: [newest, filed], pinned: true });
    await q.call('move_clips', { ids: [filed], folder });
    return filed;
  }

  it('deletes the highlighted clip on Shift+Delete, the highlight keeping its place; Undo brings it back as it was and Enter pastes it', async () => {
    const q = await open();
    const filed = await withAFiledPin(q);
    const before = await historyRows(q);
    await q.show();
    await expect.poll(() => q.texts()).toEqual(['newest', 'filed', 'oldest']);
    await q.page.keyboard.press('ArrowDown');
    await expect.poll(() => q.selected()).toEqual([`clip-${filed}`]);

    await q.page.keyboard.press('Shift+Delete');
    await expect.poll(() => q.texts()).toEqual(['newest', 'oldest']);
    // The second place now holds the clip that came after the deleted one.
    await expect.poll(() => q.page.locator('.quick-item[aria-selected=true] .quick-text').textContent()).toBe('oldest');
    await expect.poll(() => q.toasts()).toEqual(['Deleted']);
    expect((await historyRows(q)).map((r) => r.preview)).toEqual(['newest', 'oldest']);
    // Once the toast has risen into place.
    await q.page.locator('.toast').evaluate((toast) => Promise.all(toast.getAnimations().map((a) => a.finished)));
    await screenshot(q.page, 'quick-deleted-toast');

    await q.undoButton().click();
    await expect.poll(() => q.texts()).toEqual(['newest', 'filed', 'oldest']);
    // Its id, pin, folder and times, as before.
    await expect.poll(() => historyRows(q)).toEqual(before);
    await expect.poll(() => q.toasts()).toEqual([]);
    await expect.poll(() => q.selected()).toEqual([`clip-${filed}`]);
    await expect.poll(() => q.searchFocused()).toBe(true);
    await q.page.keyboard.press('Enter');
    await expect.poll(() => q.shell()).toEqual({ quickVisible: false, pastes: 1 });
    await expect.poll(() => q.clipboardText()).toBe('filed');
  });

  it('undoes a deletion on "pinned" with Ctrl+Z; with nothing to undo, Ctrl+Z is the search field’s again', async () => {
    const q = await open();
    const filed = await withAFiledPin(q);
    const before = await historyRows(q);
    await q.show();
    await q.page.getByRole('tab', { name: 'Pinned' }).click();
    await expect.poll(() => q.texts()).toEqual(['newest', 'filed']);
    await q.page.keyboard.press('ArrowDown');
    await expect.poll(() => q.selected()).toEqual([`clip-${filed}`]);
    await q.page.keyboard.press('Shift+Delete');
    // The last entry went: the highlight is on the one before it.
    await expect.poll(() => q.texts()).toEqual(['newest']);
    await expect.poll(() => q.selected()).toEqual([`clip-${before[0].id}`]);
    await expect.poll(() => q.toasts()).toEqual(['Deleted']);

    await q.page.keyboard.press('Control+z');
    await expect.poll(() => q.texts()).toEqual(['newest', 'filed']);
    await expect.poll(() => historyRows(q)).toEqual(before);
    await expect.poll(() => q.toasts()).toEqual([]);
    await expect.poll(() => q.selected()).toEqual([`clip-${filed}`]);

    await q.page.keyboard.type('q');
    await expect.poll(() => q.emptyText()).toBe('Nothing matches');
    await q.page.keyboard.press('Control+z');
    await expect.poll(() => q.searchValue()).toBe('');
    await expect.poll(() => q.texts()).toEqual(['newest', 'filed']);
    expect(q.count('undo_delete')).toBe(1);
    expect(q.count('delete_clips')).toBe(1);
  });

  it('keeps the undo while hidden and shown again; F6 reaches the Undo button, Enter presses it, and Enter then pastes', async () => {
    const q = await open();
    await q.capture('older words');
    await q.capturePicture(40, 30, [220, 30, 30, 255]);
    const [picture] = await q.clipIds();
    const thumb = async () => (await q.call<{ image: string }>('clip_detail', { id: picture, full: false })).image;
    const thumbnail = await thumb();
    const before = await historyRows(q);
    await q.show();
    await expect.poll(() => q.selected()).toEqual([`clip-${picture}`]);
    await q.page.keyboard.press('Shift+Delete');
    await expect.poll(() => q.texts()).toEqual(['older words']);
    await expect.poll(() => q.toasts()).toEqual(['Deleted']);

    // Hidden and shown again within the undo time: the toast still stands.
    await q.page.keyboard.press('Escape');
    await expect.poll(async () => (await q.shell()).quickVisible).toBe(false);
    await q.show();
    await expect.poll(() => q.toasts()).toEqual(['Deleted']);

    await q.page.keyboard.press('F6');
    await expect.poll(() => q.page.evaluate(() => document.activeElement?.textContent)).toBe('Undo');
    // Back and forth: F6 again goes back to the search field, and once more to the button.
    await q.page.keyboard.press('F6');
    await expect.poll(() => q.searchFocused()).toBe(true);
    await q.page.keyboard.press('F6');
    await expect.poll(() => q.page.evaluate(() => document.activeElement?.textContent)).toBe('Undo');
    await q.page.keyboard.press('Enter');
    await expect.poll(() => q.entries()).toEqual([`clip-${picture}`, `clip-${before[1].id}`]);
    await expect.poll(() => historyRows(q)).toEqual(before);
    expect(await thumb()).toBe(thumbnail);
    await expect.poll(() => q.searchFocused()).toBe(true);
    expect(q.count('copy_clip')).toBe(0);
    await q.page.keyboard.press('Enter');
    await expect.poll(() => q.shell()).toEqual({ quickVisible: false, pastes: 1 });
    await expect.poll(() => q.call<{ formats: string[] }>('harness.clipboard').then((c) => c.formats.includes('image/png'))).toBe(true);
  });

  it('undoes only its own deletion: after a newer one in the other window, its Undo finds nothing to undo', async () => {
    const q = await open();
    await q.capture('deleted here');
    await q.capture('deleted in the main window');
    const [elsewhere, here] = await q.clipIds();
    await q.show();
    await expect.poll(() => q.entries()).toEqual([`clip-${elsewhere}`, `clip-${here}`]);
    await q.page.keyboard.press('ArrowDown');
    await expect.poll(() => q.selected()).toEqual([`clip-${here}`]);
    await q.page.keyboard.press('Shift+Delete');
    await expect.poll(() => q.toasts()).toEqual(['Deleted']);
    await q.call('delete_clips', { ids: [elsewhere] });
    await expect.poll(() => q.emptyText()).toBe('Copy something first');
    await q.page.keyboard.press('Control+z');
    await expect.poll(() => q.toasts()).toEqual(['There is nothing to undo']);
    expect(await q.clipIds()).toEqual([]);
    // The other window's undo still stands.
    expect(await q.call('undo_delete', { ids: [elsewhere] })).toBe(1);
  });

  it('does nothing on Shift+Delete over a snippet, on "recent" by its keyword and on "snippets"', async () => {
    const q = await open();
    await q.capture('the addr book');
    const [clip] = await q.clipIds();
    const id = await q.saveSnippet(';addr', 'Home address', '1 Long Lane');
    await q.show();
    await q.page.keyboard.type(';addr');
    // The snippet highlighted above a clip that the search finds too.
    await expect.poll(() => q.entries()).toEqual([`snippet-${id}`, `clip-${clip}`]);
    await expect.poll(() => q.selected()).toEqual([`snippet-${id}`]);
    // The search text selected: a Shift+Delete that reached the field would cut it.
    await q.page.keyboard.press('Control+a');
    await q.page.keyboard.press('Shift+Delete');
    // Keys are taken in order: once the tab has changed, the Shift+Delete was handled.
    await q.page.keyboard.press('Shift+Tab');
    await expect.poll(() => q.selectedTab()).toEqual(['Snippets']);
    await expect.poll(() => q.entries()).toEqual([`snippet-${id}`]);
    await q.page.keyboard.press('Shift+Delete');
    await q.page.keyboard.press('Tab');
    await expect.poll(() => q.selectedTab()).toEqual(['Recent']);
    await expect.poll(() => q.entries()).toEqual([`snippet-${id}`, `clip-${clip}`]);
    expect(await q.searchValue()).toBe(';addr');
    expect(q.count('delete_clips')).toBe(0);
    expect(q.count('delete_snippet')).toBe(0);
    expect(await q.toasts()).toEqual([]);
    expect((await q.call<unknown[]>('snippets')).length).toBe(1);
    expect((await historyRows(q)).map((r) => r.preview)).toEqual(['the addr book']);
  });

  it('leaves Delete and Backspace to the search field: they edit the text and delete no clip', async () => {
    const q = await open();
    await q.capture('alpha');
    await q.capture('beta');
    await q.show();
    await expect.poll(() => q.texts()).toEqual(['beta', 'alpha']);
    // On an empty field too, where they have nothing to edit.
    await q.page.keyboard.press('Delete');
    await q.page.keyboard.press('Backspace');
    await q.page.keyboard.type('betax');
    await q.page.keyboard.press('Backspace');
    await expect.poll(() => q.searchValue()).toBe('beta');
    await expect.poll(() => q.texts()).toEqual(['beta']);
    await q.page.keyboard.press('Home');
    await q.page.keyboard.press('Delete');
    await expect.poll(() => q.searchValue()).toBe('eta');
    await q.page.keyboard.press('Escape');
    await expect.poll(() => q.texts()).toEqual(['beta', 'alpha']);
    expect(q.count('delete_clips')).toBe(0);
    expect(await q.toasts()).toEqual([]);
    expect((await historyRows(q)).map((r) => r.preview)).toEqual(['beta', 'alpha']);
  });

  /** The window in a theme, set as the settings view sets it, shown on an empty history. */
  async function openEmptyIn(theme: 'dark' | 'light'): Promise<QuickPage> {
    const q = await open(theme);
    await q.changeSettings({ theme });
    await expect.poll(() => q.page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
    await q.show();
    await expect.poll(() => q.emptyText()).toBe('Copy something first');
    return q;
  }

  it.each(['dark', 'light'] as const)('draws a 1 px edge that stands out from its own colour in the %s theme', async (theme) => {
    const q = await openEmptyIn(theme);
    // Once the entrance has settled: the outermost ring of pixels against the panel just inside.
    await q.page.waitForTimeout(400);
    const png = (await q.page.screenshot()).toString('base64');
    const contrast = await q.page.evaluate(async (data) => {
      const img = new Image();
      img.src = `data:image/png;base64,${data}`;
      await img.decode();
      const canvas = document.createElement('canvas');
      canvas.width = img.width;
      canvas.height = img.height;
      const g = canvas.getContext('2d')!;
      g.drawImage(img, 0, 0);
      const luminance = (x: number, y: number) => {
        const [r, gr, b] = g.getImageData(x, y, 1, 1).data;
        const lin = (c: number) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
        return 0.2126 * lin(r) + 0.7152 * lin(gr) + 0.0722 * lin(b);
      };
      const ratio = (a: number, b: number) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
      const { width: w, height: h } = img;
      // the middle of each side, and the panel 3 px inside it (the list's empty area, the foot)
      return [
        ratio(luminance(0, h / 2), luminance(3, h / 2)),
        ratio(luminance(w - 1, h / 2), luminance(w - 4, h / 2)),
        ratio(luminance(w / 4, 0), luminance(w / 4, 3)),
        ratio(luminance(w / 4, h - 1), luminance(w / 4, h - 4)),
      ].map((r) => Math.round(r * 100) / 100);
    }, png);
    for (const side of contrast) expect(side).toBeGreaterThanOrEqual(1.6);
  });

  it.each(['dark', 'light'] as const)('looks right in the %s theme (screenshots)', async (theme) => {
    const q = await openEmptyIn(theme);
    await screenshot(q.page, `quick-${theme}-empty`);

    await q.capture('https://fennimar.example/releases/1.0', 'firefox');
    await q.capture('const total = items.reduce((sum, item) => sum + item.price, 0);', 'code');
    await q.capture('Quarterly report draft\nSecond line of the report\nThird line', 'libreoffice');
    await q.capture('#ffe45c');
    await q.capture('report@fennimar.example');
    const [, , report] = await q.clipIds();
    await q.call('pin_clips', { ids: [report], pinned: true });
    await q.saveSnippet(';addr', 'Home address', '221B Baker Street\nLondon NW1 6XE');
    await q.saveSnippet(';sig', 'Signature', 'Kind regards,\n{clipboard}');
    await q.saveSnippet('', 'Standup notes', 'Yesterday:\nToday:\nBlockers:');
    await q.page.keyboard.type('report');
    await expect.poll(() => q.page.locator('.quick-item mark.hl').count()).toBeGreaterThan(1);
    await q.page.keyboard.press('ArrowDown');
    await expect.poll(() => q.page.locator('.quick-item .nth').allTextContents()).toEqual(['2']);
    await screenshot(q.page, `quick-${theme}-recent`);

    await q.page.keyboard.press('Escape');
    await q.page.keyboard.press('Tab');
    await expect.poll(() => q.texts()).toHaveLength(1);
    await screenshot(q.page, `quick-${theme}-pinned`);

    await q.page.keyboard.press('Tab');
    await expect.poll(() => q.texts()).toEqual(['Home address ;addr', 'Signature ;sig', 'Standup notes']);
    await screenshot(q.page, `quick-${theme}-snippets`);

    await q.page.keyboard.type('nothing like this');
    await expect.poll(() => q.emptyText()).toBe('Nothing matches');
    await screenshot(q.page, `quick-${theme}-nothing-matches`);
  });
});
