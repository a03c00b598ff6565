// The history view against the real back end: the list, search, time ranges, paging, the key
// table, the preview's cards and boxes, and the dialogs.
import { execFileSync } from 'node:child_process';
import { readdir, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { screenshot } from './browser';
import { DAY, NOW, Session, rowTexts, selectedRow, startShared, stopShared, toasts, type Shared } from './history-helpers';

let shared: Shared;
let s: Session;
let page: Page;

beforeAll(async () => {
  shared = await startShared();
});
afterAll(() => stopShared(shared));
beforeEach(async () => {
  s = await Session.start(shared);
});
afterEach(() => s.end());

const rows = () => page.locator('.clips [role=option]');
const search = () => page.getByRole('textbox', { name: 'Search' });
const count = () => page.getByTestId('clip-count').textContent();
const clipboard = () => s.call<{ text?: string } | null>('harness.clipboard').then((c) => c?.text ?? null);
const nav = (name: string) => page.locator('.sidebar .nav-item', { hasText: name });
const previewId = () => page.locator('.preview').getAttribute('data-clip-id').then(Number);

/** Captures `texts` in order (the last is the newest) and opens the page with every clip listed. */
async function openWith(texts: string[], viewport?: { width: number; height: number }) {
  for (const text of texts) await s.capture(text);
  const total = (await s.ids()).length;
  page = await s.open(viewport ? { viewport } : {});
  await expect.poll(() => rows().count()).toBe(total);
  return page;
}

describe.skipIf(!process.env.FENNIMAR_BRIDGE)('history view', () => {
  it('names no key where nothing binds one: on sway the tip and the sidebar say what to do instead', async () => {
    page = await s.open();
    await expect.poll(() => page.locator('.empty-tip').textContent()).toBe('Tip: press CtrlAltV anywhere for quick paste.');
    // The back end of a sway session, where the compositor's config binds the key.
    await page.evaluate(() => {
      const ipc = window.webkit!.messageHandlers!.ipc!;
      const post = ipc.postMessage.bind(ipc);
      const desktop = { name: 'sway', paste: true, shortcut: '', shortcutHow: 'compositor' };
      ipc.postMessage = (message) =>
        message.cmd === 'app_info'
          ? post(message).then((reply) => JSON.stringify({ ...JSON.parse(reply!), session: 'wayland', desktop }))
          : post(message);
    });
    await s.call('set_paused', { paused: false });
    await expect
      .poll(() => page.locator('.empty-tip').textContent())
      .toBe('Tip: for quick paste from any app, bind a key to fennimar --quick in sway’s config. Settings shows how.');
    expect(await page.locator('.sidebar-foot .small').first().textContent()).toBe('Quick paste: bind a key in sway’s config (see Settings)');
    expect(await page.locator('.sidebar-foot .shortcut').count()).toBe(0);
    await screenshot(page, 'history-empty-sway');
  });

  it('shows the empty state with the tip, and the preview column’s text, for an empty history', async () => {
    page = await s.open();
    await expect.poll(() => page.locator('.empty .hl').textContent()).toBe('Nothing here yet');
    await expect.poll(() => page.locator('.empty .muted').textContent()).toBe(
      'Copy something anywhere, it shows up here. Fennimar keeps text, links, code and pictures on this computer only.',
    );
    await expect.poll(() => page.locator('.empty-tip').textContent()).toBe('Tip: press CtrlAltV anywhere for quick paste.');
    await expect.poll(() => page.locator('.preview-col').textContent()).toBe('Copy something and it shows up here.');
    await expect.poll(() => count()).toBe('0 clips');
    await expect.poll(() => page.locator('.list-head h1').textContent()).toBe('Everything you’ve copied');
    // The search field has the focus, with the "/" key cap standing in for the clear button.
    await expect.poll(() => search().evaluate((el) => el === document.activeElement)).toBe(true);
    await expect.poll(() => page.locator('.search .kbd').textContent()).toBe('/');
    // The kind and folder counts of 0 stay hidden in the sidebar; the list box (named "Clips")
    // holds rows only, so with none the empty state stands alone.
    await expect.poll(() => page.getByRole('listbox', { name: 'Clips' }).count()).toBe(0);
    await screenshot(page, 'history-empty');

    // A clip copied while the window is open comes in at the top with the sweep of a fresh row.
    await s.clock(NOW - 2000);
    await s.capture('copied just now');
    await expect.poll(() => rowTexts(page)).toEqual(['copied just now']);
    await expect.poll(() => rows().first().getAttribute('class')).toContain('fresh');
    await expect.poll(() => page.locator('.preview-body .text').textContent()).toBe('copied just now');
    await expect.poll(() => count()).toBe('1 clip');
  });

  it('searches at each keystroke, shows "Nothing matches" without a tip, and clears', async () => {
    await openWith(['invoice 42 for Ada', 'meeting notes', 'invitation to lunch']);
    await search().pressSequentially('inv');
    await expect.poll(() => rowTexts(page)).toEqual(['invitation to lunch', 'invoice 42 for Ada']);
    await expect.poll(() => page.locator('.clips mark.hl').allTextContents()).toEqual(['invitation', 'invoice']);
    await expect.poll(() => count()).toBe('2 clips');
    await search().pressSequentially('oice');
    await expect.poll(() => rowTexts(page)).toEqual(['invoice 42 for Ada']);

    await search().fill('zebra');
    await expect.poll(() => page.locator('.empty .hl').textContent()).toBe('Nothing matches');
    await expect.poll(() => page.locator('.empty .muted').textContent()).toBe(
      'Try fewer words or a longer time range. Searches match the start of words, so “inv” finds “invoice”.',
    );
    await expect.poll(() => page.locator('.empty-tip').count()).toBe(0);
    await expect.poll(() => page.locator('.preview-col').textContent()).toBe('Copy something and it shows up here.');

    await page.getByRole('button', { name: 'Clear search' }).click();
    await expect.poll(() => rows().count()).toBe(3);
    await expect.poll(() => search().inputValue()).toBe('');
    // Escape in the field empties the search first, then leaves the field.
    await search().fill('meet');
    await expect.poll(() => rows().count()).toBe(1);
    await search().press('Escape');
    await expect.poll(() => rows().count()).toBe(3);
    await expect.poll(() => search().evaluate((el) => el === document.activeElement)).toBe(true);
    await search().press('Escape');
    await expect.poll(() => search().evaluate((el) => el === document.activeElement)).toBe(false);
    // "/" and Ctrl+F come back to the field and select its text.
    await page.keyboard.press('/');
    await expect.poll(() => search().evaluate((el) => el === document.activeElement)).toBe(true);
    await expect.poll(() => search().inputValue()).toBe('');
    await search().fill('notes');
    await page.locator('.list-head h1').click();
    await page.keyboard.press('Control+f');
    await expect.poll(() => search().evaluate((el: HTMLInputElement) => [el.selectionStart, el.selectionEnd])).toEqual([0, 5]);
  });

  it('rewrites its rows in place while searching, each showing its own clip', async () => {
    await openWith(['alpha one', 'https://example.com/beta', 'alpha two']);
    const ids = await s.ids();
    await search().fill('alpha');
    await expect.poll(() => rowTexts(page)).toEqual(['alpha two', 'alpha one']);
    // The rows on show are tagged: the same elements must carry the next search's clips.
    await rows().evaluateAll((all) => all.forEach((row, i) => ((row as HTMLElement).dataset.tag = String(i))));
    await search().fill('beta');
    await expect.poll(() => rowTexts(page)).toEqual(['https://example.com/beta']);
    const row = rows().first();
    await expect.poll(() => row.getAttribute('data-tag')).toBe('0');
    await expect.poll(() => row.getAttribute('data-clip-id')).toBe(String(ids[1]));
    await expect.poll(() => row.locator('.kind-chip').getAttribute('class')).toContain('k-link');
    await row.click();
    await expect.poll(previewId).toBe(ids[1]);
  });

  it('keeps the rows on show when a search, and then its clearing, lists the same clips', async () => {
    await openWith(['alpha one', 'alpha two', 'alpha three']);
    const all = ['alpha three', 'alpha two', 'alpha one'];
    await rows().evaluateAll((els) => els.forEach((row, i) => ((row as HTMLElement).dataset.tag = String(i))));
    const tags = () => rows().evaluateAll((els) => els.map((row) => (row as HTMLElement).dataset.tag ?? 'new'));
    // Every clip holds a word starting with "a": the same rows show their marks.
    await search().fill('a');
    await expect.poll(() => page.locator('.clips mark.hl').count()).toBe(3);
    expect(await rowTexts(page)).toEqual(all);
    expect(await tags()).toEqual(['0', '1', '2']);
    await search().press('Backspace');
    await expect.poll(() => page.locator('.clips mark.hl').count()).toBe(0);
    expect(await rowTexts(page)).toEqual(all);
    expect(await tags()).toEqual(['0', '1', '2']);
  });

  it('brings every row back in order after a narrow search, the ones in view drawn first', async () => {
    for (let i = 1; i <= 200; i++) await s.capture(`clip number ${i}`);
    page = await s.open();
    await expect.poll(() => rows().count()).toBe(200);
    await search().fill('number 137');
    await expect.poll(() => rowTexts(page)).toEqual(['clip number 137']);
    await search().press('End');
    for (let i = 0; i < 'number 137'.length; i++) await search().press('Backspace');
    await expect.poll(() => rows().count()).toBe(200);
    const texts = await rowTexts(page);
    expect(texts.slice(0, 2)).toEqual(['clip number 200', 'clip number 199']);
    expect(texts.at(-1)).toBe('clip number 1');
    await expect.poll(() => page.locator('.clips [role=option][aria-selected=true]').textContent()).toContain('clip number 200');
  });

  it('shows 200 clips+ with "Show more" for exactly 200 rows, and 199 clips without it', async () => {
    for (let i = 1; i <= 201; i++) await s.capture(`clip number ${i}`);
    page = await s.open();
    await expect.poll(() => count()).toBe('200 clips+');
    // The window's first frame holds the rows that fill it; the others follow once it is out.
    await expect.poll(() => rows().count()).toBe(200);
    const more = page.getByRole('button', { name: 'Show more' });
    await expect.poll(() => more.count()).toBe(1);
    // The window's first list stands at once, without the rows' entrance.
    for (const n of [0, 29, 199]) {
      await expect.poll(() => rows().nth(n).evaluate((el) => getComputedStyle(el).animationName)).toBe('none');
    }

    await more.click();
    await expect.poll(() => count()).toBe('201 clips');
    await expect.poll(() => more.count()).toBe(0);
    // A row that comes later enters; entry animations are capped at 12 rows, so the last row
    // waits no longer than the 13th.
    await expect.poll(() => rows().nth(200).evaluate((el) => getComputedStyle(el).animationDelay)).toBe('0.216s');

    // Exactly 200 rows of a page of 200 still fill the page; 199 do not.
    const ids = await s.ids();
    await s.call('delete_clips', { ids: [ids[0]] });
    await expect.poll(() => count()).toBe('200 clips');
    // Another filter and back make a fresh view with a page of 200 again.
    await nav('Pinned').click();
    await expect.poll(() => page.locator('.list-head h1').textContent()).toBe('Pinned');
    await nav('All copies').click();
    await expect.poll(() => count()).toBe('200 clips+');
    await expect.poll(() => page.getByRole('button', { name: 'Show more' }).count()).toBe(1);
    await s.call('delete_clips', { ids: [ids[1]] });
    await expect.poll(() => count()).toBe('199 clips');
    await expect.poll(() => rows().count()).toBe(199);
    await expect.poll(() => page.getByRole('button', { name: 'Show more' }).count()).toBe(0);
  });

  it('starts "today" on the chip Today and lists older clips under "Any time"', async () => {
    await s.clock(NOW - 3 * DAY);
    await s.capture('from three days ago');
    await s.clock(NOW);
    await openWith(['from this afternoon']);
    await nav('Today').click();
    await expect.poll(() => page.locator('.list-head h1').textContent()).toBe('Copied today');
    await expect.poll(() => rowTexts(page)).toEqual(['from this afternoon']);
    const group = page.getByRole('group', { name: 'When' });
    await expect.poll(() => group.getByRole('button', { pressed: true }).allTextContents()).toEqual(['Today']);

    await group.getByRole('button', { name: 'Any time' }).click();
    await expect.poll(() => rowTexts(page)).toEqual(['from this afternoon', 'from three days ago']);
    await expect.poll(() => page.locator('.list-head h1').textContent()).toBe('Copied today');
    await expect.poll(() => group.getByRole('button', { pressed: true }).allTextContents()).toEqual(['Any time']);

    // Another filter starts afresh: no time range, no search.
    await search().fill('three');
    await nav('All copies').click();
    await expect.poll(() => page.locator('.list-head h1').textContent()).toBe('Everything you’ve copied');
    await expect.poll(() => search().inputValue()).toBe('');
    await expect.poll(() => group.getByRole('button', { pressed: true }).allTextContents()).toEqual(['Any time']);
  });

  it('keeps the rows on show until a search’s answer arrives, and never draws the answer to a query typed over', async () => {
    for (const text of ['alpha one', 'alpha two', 'beta three']) await s.capture(text);
    // Searches are answered only when the test lets them; every list drawn is recorded.
    page = await s.open({}, () => {
      const w = window as unknown as Record<string, unknown>;
      const ipc = window.webkit!.messageHandlers!.ipc!;
      const post = ipc.postMessage.bind(ipc);
      const held: (() => void)[] = [];
      w.__held = held;
      w.__searchesSent = [] as string[];
      ipc.postMessage = async (message) => {
        const text = (message.args as { query?: { text?: string } }).query?.text;
        if (message.cmd !== 'list_clips' || !text) return post(message);
        (w.__searchesSent as string[]).push(text);
        await new Promise<void>((go) => held.push(go));
        return post(message);
      };
      w.__drawn = [] as string[];
      new MutationObserver(() => {
        const texts = [...document.querySelectorAll('.clips [role=option] .clip-text')].map((e) => e.textContent).join('|');
        const drawn = w.__drawn as string[];
        if (drawn[drawn.length - 1] !== texts) drawn.push(texts);
      }).observe(document, { subtree: true, childList: true, characterData: true });
    });
    const all = ['beta three', 'alpha two', 'alpha one'];
    await expect.poll(() => rowTexts(page)).toEqual(all);
    const sent = () => page.evaluate(() => (window as unknown as { __searchesSent: string[] }).__searchesSent);
    const release = () => page.evaluate(() => (window as unknown as { __held: (() => void)[] }).__held.shift()?.());

    await search().pressSequentially('a');
    await expect.poll(sent).toEqual(['a']);
    // Typed over while "a" is still out: "al" waits for it, "alpha t" replaces "al".
    await search().pressSequentially('lpha t');
    await expect.poll(() => search().inputValue()).toBe('alpha t');
    expect(await rowTexts(page)).toEqual(all);
    await release(); // "a" answered: nobody waits for it any more
    await expect.poll(sent).toEqual(['a', 'alpha t']);
    expect(await rowTexts(page)).toEqual(all);
    await release();
    await expect.poll(() => rowTexts(page)).toEqual(['alpha two']);
    const drawn = await page.evaluate(() => (window as unknown as { __drawn: string[] }).__drawn);
    // Never empty, never the answer for "a" (every clip holds a word starting with it).
    expect(drawn.filter((list) => list !== '')).toEqual(drawn.slice(drawn.indexOf(all.join('|'))));
    expect(drawn.slice(drawn.indexOf(all.join('|')))).toEqual([all.join('|'), 'alpha two']);
    expect(s.sent('list_clips')).toBeGreaterThanOrEqual(2);
  });

  it('keeps the list as long while its rows out of view are drawn as they scroll in', async () => {
    // One line each: rows not drawn yet count as rows of one line.
    await openWith(Array.from({ length: 60 }, (_, i) => `line ${i}`), { width: 1000, height: 600 });
    const list = page.locator('.clips');
    const height = () => list.evaluate((el) => el.scrollHeight);
    const before = await height();
    for (const at of [0.5, 1]) {
      await list.evaluate((el, at) => (el.scrollTop = el.scrollHeight * at), at);
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    }
    await expect.poll(() => rows().last().evaluate((el) => el.getBoundingClientRect().height)).toBeGreaterThan(0);
    // Within a pixel a row: a line's height in the font is a fraction of a pixel off the estimate.
    expect(Math.abs((await height()) - before)).toBeLessThan(60);
  });

  it('shows a new search, and a new time range, from its first row, selected', async () => {
    const texts = Array.from({ length: 60 }, (_, i) => `note ${String(i).padStart(2, '0')} about ${i % 2 ? 'zulu' : 'yankee'}`);
    await openWith(texts, { width: 1000, height: 600 });
    const list = page.locator('.clips');
    await list.evaluate((el) => (el.scrollTop = el.scrollHeight));
    await expect.poll(() => list.evaluate((el) => el.scrollTop)).toBeGreaterThan(500);
    await rows().nth(55).click();
    const scrolled = () => list.evaluate((el) => el.scrollTop);
    const firstInView = () =>
      list.evaluate((el) => {
        const first = el.querySelector('[role=option]')!.getBoundingClientRect();
        const box = el.getBoundingClientRect();
        return first.top >= box.top && first.bottom <= box.bottom;
      });

    await search().fill('zulu');
    await expect.poll(() => rowTexts(page).then((t) => t.length)).toBe(30);
    await expect.poll(scrolled).toBe(0);
    expect(await firstInView()).toBe(true);
    const [first] = await page.locator('.clips [role=option]').evaluateAll((els) => els.map((e) => Number((e as HTMLElement).dataset.clipId)));
    await expect.poll(() => selectedRow(page)).toBe(first);

    await list.evaluate((el) => (el.scrollTop = el.scrollHeight));
    await expect.poll(scrolled).toBeGreaterThan(100);
    await rows().nth(25).click();
    await page.getByRole('button', { name: 'This week' }).click();
    await expect.poll(scrolled).toBe(0);
    await expect.poll(() => selectedRow(page)).toBe(first);
  });

  it('moves with the arrows within the list and deletes with Delete, selecting the next or the previous row', async () => {
    await openWith(['third', 'second', 'first']);
    const [first, second, third] = await s.ids();
    await expect.poll(() => selectedRow(page)).toBe(first);
    await page.keyboard.press('ArrowUp');
    await expect.poll(() => selectedRow(page)).toBe(first);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await expect.poll(() => selectedRow(page)).toBe(third);
    await expect.poll(() => previewId()).toBe(third);
    // Position numbers show on the selected (or hovered) row only.
    const nthOpacity = (i: number) => rows().nth(i).locator('.nth').evaluate((el) => getComputedStyle(el).opacity);
    await expect.poll(() => nthOpacity(2)).toBe('1');
    await expect.poll(() => nthOpacity(0)).toBe('0');
    await expect.poll(() => rows().locator('.nth').allTextContents()).toEqual(['1', '2', '3']);

    // Delete acts outside a field only.
    await page.locator('.list-head h1').click();
    await page.keyboard.press('Delete');
    await expect.poll(() => rowTexts(page)).toEqual(['first', 'second']);
    await expect.poll(() => selectedRow(page)).toBe(second);
    await expect.poll(() => toasts(page)).toContain('Deleted');

    await rows().nth(0).click();
    await expect.poll(() => selectedRow(page)).toBe(first);
    await page.keyboard.press('Backspace');
    await expect.poll(() => rowTexts(page)).toEqual(['second']);
    await expect.poll(() => selectedRow(page)).toBe(second);

    await page.keyboard.press('Delete');
    await expect.poll(() => page.locator('.empty .hl').textContent()).toBe('Nothing here yet');
    await expect.poll(() => selectedRow(page)).toBeNull();
    await expect.poll(() => page.locator('.preview-col').textContent()).toBe('Copy something and it shows up here.');
    await expect.poll(() => s.ids()).toEqual([]);
  });

  it('undoes a deletion with the toast’s button and with Ctrl+Z, the clip back with its pin and folder', async () => {
    await openWith(['loose clip', 'pinned and filed', 'newest clip']);
    const [, filed] = await s.ids();
    const folder = await s.call<number>('save_folder', { id: null, name: 'Work', color: '#3b82f6' });
    await s.call('pin_clips', { ids: [filed], pinned: true });
    await s.call('move_clips', { ids: [filed], folder });
    const shown = ['pinned and filed', 'newest clip', 'loose clip'];
    await expect.poll(() => rowTexts(page)).toEqual(shown);
    const state = async () => (await s.call<{ id: number; pinned: boolean; folderId: number | null }[]>('list_clips', { query: {} })).map((r) => [r.id, r.pinned, r.folderId]);
    const before = await state();

    // Delete, then the toast's Undo.
    await rows().nth(0).click();
    await expect.poll(() => selectedRow(page)).toBe(filed);
    await page.keyboard.press('Delete');
    await expect.poll(() => rowTexts(page)).toEqual(['newest clip', 'loose clip']);
    await expect.poll(() => toasts(page)).toEqual(['Deleted']);
    await screenshot(page, 'history-deleted-toast');
    await page.locator('.toast').getByRole('button', { name: 'Undo' }).click();
    await expect.poll(() => rowTexts(page)).toEqual(shown);
    await expect.poll(() => state()).toEqual(before);
    await expect.poll(() => page.locator('.clips [role=option]').nth(0).locator('.clip-pin').count()).toBe(1);
    await expect.poll(() => page.locator('.clips [role=option]').nth(0).locator('.clip-meta').textContent()).toContain('Work');
    await expect.poll(() => toasts(page)).toEqual([]);

    // Backspace, as after tabbing out of the search field to correct a word, then Ctrl+Z.
    await rows().nth(0).click();
    await expect.poll(() => selectedRow(page)).toBe(filed);
    await page.keyboard.press('Backspace');
    await expect.poll(() => rowTexts(page)).toEqual(['newest clip', 'loose clip']);
    await expect.poll(() => toasts(page)).toEqual(['Deleted']);
    await page.keyboard.press('Control+z');
    await expect.poll(() => rowTexts(page)).toEqual(shown);
    await expect.poll(() => state()).toEqual(before);
    await expect.poll(() => toasts(page)).toEqual([]);
    // Nothing is left to undo: Ctrl+Z does nothing more.
    await page.keyboard.press('Control+z');
    await page.waitForTimeout(200);
    expect(s.sent('undo_delete')).toBe(2);
  });

  it('copies with Ctrl+digit even while typing, ignores a missing row, and copies with Enter in the search field', async () => {
    await openWith(['older clip', 'newer clip']);
    await page.keyboard.press('Control+3');
    await page.waitForTimeout(300);
    expect(s.sent('copy_clip')).toBe(0);

    await search().focus();
    await search().pressSequentially('clip');
    await s.clock(NOW + 1000); // the copy moves the clip to the top
    await page.keyboard.press('Control+2');
    await expect.poll(() => clipboard()).toBe('older clip');
    await expect.poll(() => toasts(page)).toContain('Copied');
    await expect.poll(() => search().inputValue()).toBe('clip');
    await expect.poll(() => rowTexts(page)).toEqual(['older clip', 'newer clip']);

    await s.clock(NOW + 2000);
    await page.keyboard.press('Meta+2');
    await expect.poll(() => clipboard()).toBe('newer clip');
    await expect.poll(() => rowTexts(page)).toEqual(['newer clip', 'older clip']);

    // Enter in the search field copies the selected row, by default the first.
    await s.call('harness.copy_elsewhere', { text: 'something else' });
    await search().press('Enter');
    await expect.poll(() => clipboard()).toBe('newer clip');
    await expect.poll(() => s.sent('copy_clip')).toBe(3);
  });

  it('types P and Delete into the search field instead of acting on them', async () => {
    await openWith(['pear', 'plum']);
    await search().pressSequentially('p');
    await search().press('P');
    await expect.poll(() => search().inputValue()).toBe('pP');
    await search().press('Delete');
    await search().press('Backspace');
    await expect.poll(() => search().inputValue()).toBe('p');
    await page.waitForTimeout(300);
    expect(s.sent('pin_clips')).toBe(0);
    expect(s.sent('delete_clips')).toBe(0);

    // Outside the field, P pins and unpins the selected clip.
    await page.locator('.list-head h1').click();
    await page.keyboard.press('p');
    await expect.poll(() => page.locator('.clips [role=img][aria-label=Pinned]').count()).toBe(1);
    await expect.poll(() => toasts(page)).toContain('Pinned');
    await expect.poll(() => page.getByRole('button', { name: /Unpin/ }).count()).toBe(1);
    await page.keyboard.press('Shift+P');
    await expect.poll(() => page.locator('.clips [role=img][aria-label=Pinned]').count()).toBe(0);

    // Enter on a focused button works that button and copies nothing.
    await page.locator('.preview-actions').getByRole('button', { name: /^Pin/ }).focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => page.locator('.clips [role=img][aria-label=Pinned]').count()).toBe(1);
    expect(s.sent('copy_clip')).toBe(0);
  });

  it('shows a row that cannot be opened as "Locked" and never copies it', async () => {
    await s.capture('sealed and spoiled');
    await s.capture('sealed and fine');
    await s.call('vault_enable', { passphrase: 'correct horse' });
    const [fine, spoiled] = await s.ids();
    s.sql(`UPDATE clips SET cipher = x'00112233' WHERE id = ${spoiled}`);
    page = await s.open();
    await expect.poll(() => rowTexts(page)).toEqual(['sealed and fine', 'Locked']);
    await rows().nth(1).click();
    await expect.poll(() => previewId()).toBe(spoiled);
    const copy = page.locator('.preview-actions .btn.primary');
    await expect.poll(() => copy.isDisabled()).toBe(true);
    await expect.poll(() => page.locator('.preview-error').textContent()).toBe('Unlock Fennimar to see this');
    await rows().nth(1).dblclick();
    await page.locator('.list-head h1').click();
    await page.keyboard.press('Enter');
    await page.waitForTimeout(300);
    expect(s.sent('copy_clip')).toBe(0);
    expect(fine).toBeGreaterThan(spoiled);
  });

  it('shows damaged and missing picture files as missing pictures, the rest of the list as usual', async () => {
    await s.capturePicture(64, 40);
    await s.capturePicture(80, 50);
    await s.capture('a text after the pictures');
    const images = join(s.dataDir, 'images');
    const thumbs = (await readdir(images)).filter((f) => f.endsWith('.thumb.png')).sort();
    expect(thumbs).toHaveLength(2);
    // One picture's files are damaged (they read but don't decode), the other's are gone.
    for (const name of await readdir(images)) {
      if (name.startsWith(thumbs[0].replace('.thumb.png', ''))) await writeFile(join(images, name), 'not a PNG at all');
      else await rm(join(images, name));
    }
    page = await s.open();
    await expect.poll(() => rows().count()).toBe(3);
    await expect.poll(() => page.locator('.clips .thumb-placeholder').count()).toBe(2);
    await page.waitForTimeout(300);
    await expect.poll(() => page.locator('.clips img.thumb').count()).toBe(0);
    await expect.poll(() => toasts(page)).toEqual([]);
    for (const n of [1, 2]) {
      await rows().nth(n).click();
      await expect.poll(() => page.locator('.preview-error').textContent()).toBe('The picture file is missing');
      await expect.poll(() => page.locator('.image-frame img').count()).toBe(0);
    }
  });

  it('hides a sensitive clip until its box is clicked, and again when it is selected anew', async () => {
    const settings = (await s.call<{ settings: object }>('app_info')).settings;
    await s.call('save_settings', { settings: { ...settings, secretPolicy: 'mask' } });
    await openWith(['ghp_abcdefghijklmnopqrstuvwxyz0123456789', 'plain words']);
    await expect.poll(() => rowTexts(page)).toEqual(['plain words', '•••••••• (hidden)']);
    await rows().nth(1).click();
    const box = page.locator('.secret');
    await expect.poll(() => box.textContent()).toBe(
      'Hidden because it looks like a password or key. Click to show it. It’s deleted 15 minutes after it was copied.',
    );
    await expect.poll(() => page.locator('.preview-body').textContent()).not.toContain('ghp_');
    await screenshot(page, 'history-secret');
    await box.click();
    await expect.poll(() => page.locator('.preview-body .text').textContent()).toBe('ghp_abcdefghijklmnopqrstuvwxyz0123456789');
    await rows().nth(0).click();
    await expect.poll(() => page.locator('.preview-body .text').textContent()).toBe('plain words');
    await rows().nth(1).click();
    await expect.poll(() => box.count()).toBe(1);
    await expect.poll(() => page.locator('.preview-body').textContent()).not.toContain('ghp_');
  });

  it('shows the colour card of hsl(200, 50%, 40%) and copies its rows through the page’s clipboard', async () => {
    await openWith(['hsl(200, 50%, 40%)']);
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
    const swatch = page.locator('.color-swatch');
    await expect.poll(() => swatch.count()).toBe(1);
    await expect.poll(() => swatch.evaluate((el) => [getComputedStyle(el).backgroundColor, getComputedStyle(el).color])).toEqual([
      'rgb(51, 119, 153)',
      'rgb(255, 255, 255)',
    ]);
    await expect.poll(() => swatch.textContent()).toBe('hsl(200, 50%, 40%)');
    await expect.poll(() => page.locator('.color-row').allTextContents()).toEqual(['HEX#337799', 'RGBrgb(51, 119, 153)', 'HSLhsl(200, 50%, 40%)']);
    await expect.poll(() => page.locator('.clips .clip-swatch').evaluate((el) => getComputedStyle(el).backgroundColor)).toBe('rgb(51, 119, 153)');

    await page.locator('.color-row', { hasText: 'RGB' }).click();
    await expect.poll(() => toasts(page)).toContain('RGB copied');
    await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe('rgb(51, 119, 153)');
  });

  it('finds a picture by a word in it, shows "Text in this picture" and copies that text as a clip', async () => {
    // Text rendered into a picture by ImageMagick, as raw RGBA for the bridge's capture.
    let rgba: Buffer;
    try {
      rgba = execFileSync('convert', ['-size', '600x120', 'xc:#fafafa', '-font', 'DejaVu-Sans', '-pointsize', '26',
        '-fill', '#202020', '-annotate', '+20+70', 'Invoice 4711 is overdue', '-depth', '8', 'rgba:-']);
    } catch {
      return; // no ImageMagick on this machine
    }
    await s.call('harness.capture', { picture: { width: 600, height: 120, rgba: rgba.toString('base64') } });
    page = await s.open();
    await expect.poll(() => rows().count()).toBe(1);
    // The words are read in the background; the pane shows them once they are there.
    await expect
      .poll(() => page.locator('.picture-text .text').textContent().catch(() => null), { timeout: 60_000 })
      .toBe('Invoice 4711 is overdue');
    await expect.poll(() => page.locator('.picture-text-title').textContent()).toBe('Text in this picture');

    await search().fill('overdue');
    await expect.poll(() => page.locator('.clip-found-note').textContent()).toBe('Found in the picture');
    await expect.poll(() => page.locator('.clip-found mark').allTextContents()).toEqual(['overdue']);

    await search().fill('');
    await page.getByRole('button', { name: 'Copy text' }).click();
    await expect.poll(() => toasts(page)).toContain('Copied');
    // Both at the harness's fixed time, so in either order.
    await expect.poll(() => rowTexts(page).then((t) => t.sort())).toEqual(['Invoice 4711 is overdue', 'Picture 600×120']);
    await expect.poll(() => clipboard()).toBe('Invoice 4711 is overdue');
  });

  it('shows link hosts without www., with their port, and an unreadable link as itself', async () => {
    await openWith(['https://[bad/x', 'http://localhost:8080/x', 'www.example.com/path', 'https://example.com:99999/']);
    const hosts: string[] = [];
    for (let i = 0; i < 4; i++) {
      await rows().nth(i).click();
      const id = Number(await rows().nth(i).getAttribute('data-clip-id'));
      await expect.poll(() => previewId()).toBe(id);
      await expect.poll(() => page.locator('.link-host').count()).toBe(1);
      hosts.push((await page.locator('.link-host').textContent()) ?? '');
    }
    expect(hosts).toEqual(['https://example.com:99999/', 'example.com', 'localhost:8080', 'https://[bad/x']);
    await page.getByRole('button', { name: 'Open in browser' }).click();
    await expect.poll(() => s.call<{ opened: string[] }>('harness.shell').then((r) => r.opened)).toEqual(['https://[bad/x']);
  });

  it('shows code as numbered lines, a path with "Show in folder", and sources without ".exe"', async () => {
    const path = `${s.dataDir}/fennimar.db`; // the file must exist to be shown
    await s.capture(path, 'Nautilus.EXE');
    await openWith(['fn main() {\n\n  run();\n}']);
    await expect.poll(() => page.locator('.code-line').allTextContents()).toEqual(['1fn main() {', '2 ', '3  run();', '4}']);
    await expect.poll(() => page.locator('.code-no').first().evaluate((el) => getComputedStyle(el).userSelect)).toBe('none');
    await screenshot(page, 'history-code');
    await rows().nth(1).click();
    await expect.poll(() => page.locator('.preview-line').textContent()).toBe(`just now from Nautilus · ${path.length} B`);
    await expect.poll(() => rows().nth(1).locator('.clip-meta').textContent()).toBe('just now· Nautilus');
    await page.getByRole('button', { name: 'Show in folder' }).click();
    await expect.poll(() => s.call<{ revealed: string[] }>('harness.shell').then((r) => r.revealed)).toEqual([path]);
    await expect.poll(() => page.locator('.preview-body .text.mono').textContent()).toBe(path);

    // The Delete button deletes without asking.
    await page.getByRole('button', { name: 'Delete' }).click();
    await expect.poll(() => rows().count()).toBe(1);
    await expect.poll(() => toasts(page)).toContain('Deleted');
  });

  it('files a clip, offers its current folder as chosen and moves it there again', async () => {
    const folder = await s.call<number>('save_folder', { id: null, name: 'Work', color: '#73c2ff' });
    await openWith(['quarterly plan']);
    await page.locator('.preview-actions .btn', { hasText: 'File' }).click();
    const dialog = page.getByRole('dialog', { name: 'File in a folder' });
    await expect.poll(() => dialog.locator('.pick').allTextContents()).toEqual(['Work0']);
    await dialog.locator('.pick', { hasText: 'Work' }).click();
    await expect.poll(() => dialog.count()).toBe(0);
    await expect.poll(() => toasts(page)).toContain('Filed in Work');
    await expect.poll(() => page.locator('.preview-actions .btn', { hasText: 'Move' }).count()).toBe(1);
    await expect.poll(() => page.locator('.clips .clip-meta').textContent()).toBe('just now· Work');

    await page.locator('.preview-actions .btn', { hasText: 'Move' }).click();
    await expect.poll(() => dialog.locator('.pick.on').allTextContents()).toEqual(['Work1']);
    await expect.poll(() => dialog.locator('.pick').last().textContent()).toBe('Take out of its folder');
    await screenshot(page, 'history-move');
    const moves = s.sent('move_clips');
    await dialog.locator('.pick.on').click();
    await expect.poll(() => dialog.count()).toBe(0);
    await expect.poll(() => s.sent('move_clips')).toBe(moves + 1);
    await expect.poll(async () => (await s.call<{ folderId: number }[]>('list_clips', { query: {} }))[0].folderId).toBe(folder);

    // Keys do nothing while a dialog is open; Escape closes it.
    await page.locator('.preview-actions .btn', { hasText: 'Move' }).click();
    await page.keyboard.press('Delete');
    await page.keyboard.press('Escape');
    await expect.poll(() => dialog.count()).toBe(0);
    expect(s.sent('delete_clips')).toBe(0);
  });

  it('saves a clip as a snippet named after its first line', async () => {
    await openWith(['Kind regards,\nAda Lovelace']);
    await page.getByRole('button', { name: 'Save as snippet' }).click();
    const dialog = page.getByRole('dialog', { name: 'Save as snippet' });
    const name = dialog.getByRole('textbox', { name: 'Snippet name' });
    await expect.poll(() => name.inputValue()).toBe('Kind regards,');
    // Focused once the dialog is in place.
    await expect.poll(() => name.evaluate((el) => el === document.activeElement)).toBe(true);
    await name.fill('   ');
    await expect.poll(() => dialog.getByRole('button', { name: 'Save snippet' }).isDisabled()).toBe(true);
    await name.fill('Sign-off');
    await name.press('Enter');
    await expect.poll(() => dialog.count()).toBe(0);
    await expect.poll(() => toasts(page)).toContain('Saved as a snippet');
    await expect.poll(() => s.call<{ name: string; body: string }[]>('snippets')).toMatchObject([
      { name: 'Sign-off', body: 'Kind regards,\nAda Lovelace' },
    ]);
  });

  it('puts the preview below the list in a narrow window, with all its actions', async () => {
    await openWith(['narrow'], { width: 960, height: 700 });
    const box = (selector: string) => page.locator(selector).evaluate((el) => el.getBoundingClientRect().toJSON());
    await expect.poll(async () => (await box('.list-col')).width).toBe(960 - 236);
    await expect.poll(async () => (await box('.preview-col')).width).toBe(960 - 236);
    await expect.poll(async () => (await box('.preview-col')).top - (await box('.list-col')).bottom).toBeGreaterThanOrEqual(-1);
    for (const name of ['Copy', 'Pin', 'File', 'Save as snippet', 'Delete']) {
      await expect.poll(() => page.locator('.preview-actions').getByRole('button', { name, exact: true }).isVisible()).toBe(true);
    }
    await screenshot(page, 'history-narrow');
    await page.setViewportSize({ width: 640, height: 480 });
    await expect.poll(async () => (await box('.preview-col')).bottom).toBeLessThanOrEqual(480);
    await expect.poll(() => page.locator('.preview-actions').getByRole('button', { name: 'Delete' }).isVisible()).toBe(true);
    await screenshot(page, 'history-640x480');
    await page.setViewportSize({ width: 1000, height: 700 });
    await expect.poll(async () => (await box('.preview-col')).top).toBe(0);
  });
});
