// How fast the quick window draws with 100,000 clips: from "quick-shown" to the list drawn, and
// from a key press in the search field to the new list drawn. A measurement, not a test: it runs
// only with FENNIMAR_PERF=1 and the real bridge, prints its figures and writes them to
// artifacts/quick-perf.json. FENNIMAR_PERF_DATA names a data directory to keep the history in
// between runs (filled on the first run); otherwise a fresh one is filled and removed.
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Bridge, bridgeCommand } from './bridge';
import { splitHighlights } from '../src/lib/format';
import { ARTIFACTS, launchBrowser } from './browser';
import { QuickPage } from './quick-helpers';
import { serveStatic, type StaticServer } from './server';

const DIST = new URL('../dist/', import.meta.url).pathname;
const CLIPS = 100_000;
const enabled = process.env.FENNIMAR_PERF === '1' && Boolean(process.env.FENNIMAR_BRIDGE);

// Clip texts: 6 to 30 words from a vocabulary drawn with Zipf's law, as in prose.
const SYLLABLES = ['ka', 'lo', 'mi', 'ne', 'ru', 'sa', 'ti', 'vo', 'qua', 'bel', 'dor', 'fen', 'gri', 'hol', 'jun', 'pex', 'wor', 'zel'];
function word(i: number): string {
  let w = '';
  for (let n = i + 1; n > 0; n = Math.floor((n - 1) / SYLLABLES.length)) w += SYLLABLES[(n - 1) % SYLLABLES.length];
  return w;
}
function texts(count: number): string[] {
  let seed = 7;
  const next = () => (seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0) / 2 ** 32;
  const vocabulary = 20_000;
  const harmonic = Math.log(vocabulary) + 0.5772;
  const out: string[] = [];
  for (let c = 0; c < count; c++) {
    const words: string[] = [];
    const n = 6 + Math.floor(next() * 25);
    for (let i = 0; i < n; i++) words.push(word(Math.min(vocabulary - 1, Math.floor(Math.exp(next() * harmonic)) - 1)));
    out.push(`${words.join(' ')} #${c}`);
  }
  return out;
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const max = (xs: number[]) => Math.max(...xs);

let browser: Browser;
let server: StaticServer;
let bridge: Bridge;
let dataDir: string;
let keep = false;

declare global {
  interface Window {
    __drawn?: (expected: string[], since: 'keydown' | 'now', send?: string) => Promise<[number, number]>;
  }
}

describe.runIf(enabled)('quick window with 100,000 clips', () => {
  beforeAll(async () => {
    server = await serveStatic({ app: DIST });
    browser = await launchBrowser();
    keep = Boolean(process.env.FENNIMAR_PERF_DATA);
    dataDir = process.env.FENNIMAR_PERF_DATA ?? (await mkdtemp(join(tmpdir(), 'fennimar-perf-')));
    const filled = existsSync(join(dataDir, 'fennimar.db'));
    await mkdir(dataDir, { recursive: true });
    bridge = Bridge.start(bridgeCommand(), { FENNIMAR_DATA_DIR: dataDir });
    if (filled) return;
    const all = texts(CLIPS);
    const started = Date.now();
    for (let i = 0; i < all.length; i += 500) {
      const replies = await Promise.all(all.slice(i, i + 500).map((text) => bridge.request('harness.capture', { text })));
      for (const reply of replies) expect(reply).toEqual({ ok: 'stored' });
    }
    console.log(`filled ${CLIPS} clips in ${((Date.now() - started) / 1000).toFixed(0)} s`);
  }, 1_800_000);

  afterAll(async () => {
    await browser?.close();
    await server?.close();
    await bridge?.close();
    if (!keep && dataDir) await rm(dataDir, { recursive: true, force: true });
  });

  it('draws the list within a frame or two of "quick-shown" and of each key press', async () => {
    const q = await QuickPage.open(browser, bridge, server.origin);
    // What the list must show for a search: each entry's mark and its text without the markers.
    const entriesFor = async (text: string) => {
      const t = performance.now();
      const rows = await q.call<{ id: number; locked: boolean; snippet: string | null; preview: string }[]>('list_clips', {
        query: { text, pinned: false, limit: 60 },
      });
      const ms = performance.now() - t;
      const shown = (r: { snippet: string | null; preview: string }) =>
        r.snippet ? splitHighlights(r.snippet).map((p) => (p.hit ? `[${p.text}]` : p.text)).join('') : r.preview;
      return { ms, entries: rows.filter((r) => !r.locked).map((r) => `clip-${r.id}|${shown(r)}`) };
    };
    // __drawn resolves at the first frame after the list shows `expected`, with the time since
    // the next key press (or since now, after sending the event `send`) and the time since the
    // last list answer reached the page (the front end's own share).
    await q.page.evaluate(() => {
      let lastKey = 0;
      let lastReply = 0;
      document.addEventListener('keydown', (e) => (lastKey = e.timeStamp), true);
      const ipc = window.webkit!.messageHandlers!.ipc!;
      const post = ipc.postMessage.bind(ipc);
      ipc.postMessage = async (message) => {
        const result = await post(message);
        if (message.cmd === 'list_clips') lastReply = performance.now();
        return result;
      };
      window.__drawn = (expected, since, send) =>
        new Promise((resolve) => {
          const start = since === 'now' ? performance.now() : -1;
          let finished = false;
          const shown = () => {
            // Each entry's mark and its text, with the highlighted pieces in brackets.
            const text = (el: Element | null) =>
              [...(el?.childNodes ?? [])].map((n) => (n.nodeName === 'MARK' ? `[${n.textContent}]` : n.textContent)).join('');
            const items = [...document.querySelectorAll('.quick-item')].map((i) => `${i.getAttribute('data-entry')}|${text(i.querySelector('.quick-text'))}`);
            return items.length === expected.length && items.every((id, i) => id === expected[i]) && (since === 'now' || lastKey > 0);
          };
          const done = () => {
            if (finished) return;
            finished = true;
            observer.disconnect();
            requestAnimationFrame((frame) => {
              const from = since === 'now' ? start : lastKey;
              // The frame may start before an answer that came in just before it: then 0.
              resolve([frame - from, Math.max(0, frame - Math.max(from, lastReply))]);
            });
          };
          const observer = new MutationObserver(() => {
            if (shown()) done();
          });
          observer.observe(document.querySelector('.quick')!, { subtree: true, childList: true, attributes: true, characterData: true });
          if (since === 'keydown') {
            lastKey = 0;
            // A key press that leaves the list as it was changes nothing to observe.
            document.addEventListener('keydown', () => setTimeout(() => shown() && done(), 0), { once: true });
          } else {
            if (send) window.__fennimarEvent?.(send, null);
            // Views render in a microtask: by now the page shows the reset, or waits for a fetch.
            setTimeout(() => shown() && done(), 0);
          }
          setTimeout(() => {
            if (!finished) {
              finished = true;
              observer.disconnect();
              resolve([-1, -1]);
            }
          }, 60_000);
        });
    });
    const recentIds = async () => (await entriesFor('')).entries.map((e) => e.split('|')[0]);
    const recent = await entriesFor('');
    await expect.poll(() => q.entries(), { timeout: 30_000 }).toEqual(await recentIds());

    const figures: Record<string, number[]> = {
      shownUnchanged: [],
      shownAfterSearch: [],
      shownAfterSearchFrontEnd: [],
      backEndList: [],
      key: [],
      keyFrontEnd: [],
      backEndSearch: [],
    };
    for (let round = 0; round < 5; round++) {
      // Shown again as it was left: nothing to fetch, only the reset drawn.
      const [unchanged] = await q.page.evaluate((expected) => window.__drawn!(expected, 'now', 'quick-shown'), recent.entries);
      figures.shownUnchanged.push(unchanged);
      // Left with a search on "snippets": the recent list is fetched again.
      await q.page.keyboard.press('Tab');
      await q.page.keyboard.press('Tab');
      await q.page.keyboard.type('qqq');
      await expect.poll(() => q.entries(), { timeout: 30_000 }).toEqual([]);
      const [total, frontEnd] = await q.page.evaluate((expected) => window.__drawn!(expected, 'now', 'quick-shown'), recent.entries);
      figures.shownAfterSearch.push(total);
      figures.shownAfterSearchFrontEnd.push(frontEnd);
      figures.backEndList.push((await entriesFor('')).ms);
    }

    // Typing letter by letter on "recent": each key press to its list drawn.
    for (const typed of ['mine', 'dorka', 'fen sa', 'wor', 'quajun']) {
      await q.page.keyboard.press('Escape');
      await expect.poll(() => q.entries(), { timeout: 30_000 }).toEqual(await recentIds());
      for (let i = 1; i <= typed.length; i++) {
        const text = typed.slice(0, i);
        const { ms, entries } = await entriesFor(text);
        figures.backEndSearch.push(ms);
        const waiting = q.page.evaluate((expected) => window.__drawn!(expected, 'keydown'), entries);
        await q.page.waitForTimeout(20);
        await q.page.keyboard.press(text[i - 1] === ' ' ? 'Space' : text[i - 1]);
        const [total, frontEnd] = await waiting;
        figures.key.push(total);
        figures.keyFrontEnd.push(frontEnd);
        console.log(`"${text}": ${entries.length} entries, back end ${ms.toFixed(1)} ms, key to drawn ${total.toFixed(1)} ms, answer to drawn ${frontEnd.toFixed(1)} ms`);
      }
    }

    // Typing a word at 60 ms a key: from the last key press to the word's list drawn.
    figures.wordLastKey = [];
    for (const word of ['dorka', 'quajun', 'fen sa', 'mine']) {
      await q.page.keyboard.press('Escape');
      await expect.poll(() => q.entries(), { timeout: 30_000 }).toEqual(await recentIds());
      const { entries } = await entriesFor(word);
      const waiting = q.page.evaluate((expected) => window.__drawn!(expected, 'keydown'), entries);
      await q.page.waitForTimeout(20);
      await q.page.keyboard.type(word, { delay: 60 });
      const [total] = await waiting;
      figures.wordLastKey.push(total);
      console.log(`"${word}" typed: last key to drawn ${total.toFixed(1)} ms`);
    }

    // A list that did not come within a minute counts as missed (-1) and is reported apart.
    const report = Object.fromEntries(
      Object.entries(figures).map(([name, all]) => {
        const xs = all.filter((x) => x >= 0);
        return [name, { median: +median(xs).toFixed(1), max: +max(xs).toFixed(1), n: xs.length, missed: all.length - xs.length }];
      }),
    );
    console.log(JSON.stringify(report, null, 2));
    await mkdir(ARTIFACTS, { recursive: true });
    await writeFile(join(ARTIFACTS, 'quick-perf.json'), JSON.stringify(report, null, 2));
    await q.close();
  }, 600_000);
});
