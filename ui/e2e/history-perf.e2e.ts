// Measurement, not a test: with 100,000 clips in the history, how long from a key press in the
// search field to the new rows drawn (a narrow and a very broad prefix), and how long the main
// window takes to its first 200 rows. Runs only with FENNIMAR_PERF=1 and FENNIMAR_BRIDGE set;
// the figures go to the console and to artifacts/history-perf.txt.
import { mkdir, rm, writeFile } from 'node:fs/promises';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ARTIFACTS } from './browser';
import { NOW, Session, startShared, stopShared, type Shared } from './history-helpers';

const CLIPS = 100_000;
/** One clip in 5,000 holds the word "zephyr"; every clip holds "clip". */
const RARE_EVERY = 5_000;

let shared: Shared;
let s: Session;
let ended = false;

declare global {
  interface Window {
    __keyAt?: number;
    /** When the last list_clips was sent and when its answer came back. */
    __listSent?: number;
    __listBack?: number;
  }
}

/** Wraps the transport to time the list's round trips, to split a key's time into its parts. */
function timeListCalls() {
  const ipc = window.webkit!.messageHandlers!.ipc!;
  const post = ipc.postMessage.bind(ipc);
  ipc.postMessage = async (message) => {
    if (message.cmd !== 'list_clips') return post(message);
    window.__listSent = performance.now();
    const result = await post(message);
    window.__listBack = performance.now();
    return result;
  };
}

interface KeyTime {
  total: number;
  /** Key press to the query sent. */
  toSend: number;
  /** Query sent to its answer back (transport and back end). */
  roundTrip: number;
  /** Answer back to the rows drawn. */
  draw: number;
}

/** Milliseconds from the last key press to the first frame drawn after `done` holds. */
function drawnAfterKey(page: Page, done: string): Promise<KeyTime> {
  return page.evaluate(
    (test) =>
      new Promise<KeyTime>((resolve) => {
        const check = new Function(`return (${test})`) as () => boolean;
        const step = () => {
          if (!check()) {
            requestAnimationFrame(step);
            return;
          }
          const now = performance.now();
          const key = window.__keyAt!;
          resolve({
            total: now - key,
            toSend: window.__listSent! - key,
            roundTrip: window.__listBack! - window.__listSent!,
            draw: now - window.__listBack!,
          });
        };
        requestAnimationFrame(step);
      }),
    done,
  );
}

function describeTimes(times: KeyTime[]): string {
  const part = (k: keyof KeyTime) => median(times.map((t) => t[k])).toFixed(0);
  const totals = times.map((t) => t.total);
  return `median ${part('total')} ms, p95 ${p95(totals).toFixed(0)} ms (key to query sent ${part('toSend')}, round trip ${part('roundTrip')}, answer to drawn ${part('draw')}); all ${totals.map((t) => t.toFixed(0)).join(', ')}`;
}

const sorted = (xs: number[]) => [...xs].sort((a, b) => a - b);
const median = (xs: number[]) => sorted(xs)[Math.floor(xs.length / 2)];
/** The 95th percentile by the nearest rank: of ten runs, the slowest. */
const p95 = (xs: number[]) => sorted(xs)[Math.ceil(xs.length * 0.95) - 1];

describe.runIf(process.env.FENNIMAR_PERF === '1' && process.env.FENNIMAR_BRIDGE)('history with 100,000 clips', () => {
  beforeAll(async () => {
    shared = await startShared();
    s = await Session.start(shared);
    await s.call('app_info');
    // Straight into the database (its triggers keep the search index), far faster than captures.
    s.sql(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${CLIPS})
      INSERT INTO clips (kind, text, preview, hash, created_at, used_at, bytes)
      SELECT 'text', t, t, 'perf' || i, ${NOW} - i * 1000, ${NOW} - i * 1000, length(t)
      FROM (SELECT i, 'clip ' || i || ' about ' ||
              CASE i % 5 WHEN 0 THEN 'invoices' WHEN 1 THEN 'meetings' WHEN 2 THEN 'travel' WHEN 3 THEN 'recipes' ELSE 'notes' END ||
              CASE WHEN i % ${RARE_EVERY} = 0 THEN ' zephyr' ELSE '' END AS t FROM n);`);
  }, 600_000);

  afterAll(async () => {
    // A measurement that failed midway leaves its bridge and data behind: the page goes with
    // the browser.
    if (s && !ended) {
      await s.bridge.close();
      await rm(s.dataDir, { recursive: true, force: true });
    }
    await stopShared(shared);
  });

  it('measures first paint and search latency', async () => {
    const lines: string[] = [];
    // The back end's own share: one command's round trip through the bridge.
    const timed = async (label: string, cmd: string, args: Record<string, unknown> = {}) => {
      const runs: number[] = [];
      for (let i = 0; i < 3; i++) {
        const t = performance.now();
        await s.call(cmd, args);
        runs.push(performance.now() - t);
      }
      lines.push(`bridge round trip, ${label}: median ${median(runs).toFixed(0)} ms`);
    };
    await timed('list_clips, no search, 200 rows', 'list_clips', { query: { text: '', limit: 200 } });
    await timed('list_clips, "z"', 'list_clips', { query: { text: 'z', limit: 200 } });
    await timed('list_clips, "c"', 'list_clips', { query: { text: 'c', limit: 200 } });
    await timed('stats', 'stats');
    await timed('app_info', 'app_info');
    await timed('folders', 'folders');
    const page = await s.open({}, timeListCalls);
    const firstPaint = await page.evaluate(
      () =>
        new Promise<number>((resolve) => {
          const step = () =>
            document.querySelectorAll('.clips [role=option]').length === 200 ? resolve(performance.now()) : requestAnimationFrame(step);
          step();
        }),
    );
    const listBack = await page.evaluate(() => window.__listBack!);
    lines.push(
      `first paint of the main window with 200 rows (from navigation start): ${firstPaint.toFixed(0)} ms (list answer back at ${listBack.toFixed(0)} ms)`,
    );

    const search = page.getByRole('textbox', { name: 'Search' });
    await search.focus();
    await page.evaluate(() => window.addEventListener('keydown', () => (window.__keyAt = performance.now()), true));
    const narrow: KeyTime[] = [];
    const broad: KeyTime[] = [];
    // Backspace to an empty search field: the whole list of 200 rows back, without marks.
    const clearedFromNarrow: KeyTime[] = [];
    // From a narrow search the rows in view come first, the others a frame later.
    const clearedFromNarrowAll: KeyTime[] = [];
    const clearedInView = `document.querySelectorAll('.clips [role=option]').length >= ${CLIPS / RARE_EVERY} && !document.querySelector('.clips mark')`;
    const clearedFromBroad: KeyTime[] = [];
    const cleared = `document.querySelectorAll('.clips [role=option]').length === 200 && !document.querySelector('.clips mark')`;
    // Each key is pressed once the rows of the last answer have finished coming in (their entry
    // animation lasts at most 0.25 s + 216 ms), so a key is not timed against the last one's work.
    const settle = () => page.waitForTimeout(800);
    for (let round = 0; round < 10; round++) {
      await settle();
      await page.keyboard.press('z');
      narrow.push(await drawnAfterKey(page, `document.querySelectorAll('.clips [role=option]').length === ${CLIPS / RARE_EVERY}`));
      await settle();
      await page.keyboard.press('Backspace');
      clearedFromNarrow.push(await drawnAfterKey(page, clearedInView));
      clearedFromNarrowAll.push(await drawnAfterKey(page, cleared));
      await settle();
      await page.keyboard.press('c');
      broad.push(
        await drawnAfterKey(page, `document.querySelectorAll('.clips [role=option] mark').length === 200`),
      );
      await settle();
      await page.keyboard.press('Backspace');
      clearedFromBroad.push(await drawnAfterKey(page, cleared));
    }
    lines.push(`key press to rows drawn, narrow prefix "z" (${CLIPS / RARE_EVERY} rows): ${describeTimes(narrow)}`);
    lines.push(`key press to rows drawn, broad prefix "c" (every clip, 200 shown): ${describeTimes(broad)}`);
    lines.push(`Backspace to the whole list (200 rows) from "z", the rows in view: ${describeTimes(clearedFromNarrow)}`);
    lines.push(`the same, every row in the page: ${describeTimes(clearedFromNarrowAll)}`);
    lines.push(`Backspace to the whole list (200 rows) from "c": ${describeTimes(clearedFromBroad)}`);

    // Typing fast: every key sends a query, only the last answer is shown, and no key is lost.
    const started = Date.now();
    await search.pressSequentially('zephyr', { delay: 0 });
    const typed = Date.now() - started;
    await expect.poll(() => search.inputValue()).toBe('zephyr');
    await expect.poll(() => page.locator('.clips [role=option]').count()).toBe(CLIPS / RARE_EVERY);
    lines.push(`typing "zephyr" without pauses took ${typed} ms for the six keys; the list showed the last answer`);
    // Inside the test: its checks that the page stayed quiet are expectations.
    await s.end();
    ended = true;

    await mkdir(ARTIFACTS, { recursive: true });
    await writeFile(`${ARTIFACTS}history-perf.txt`, `${lines.join('\n')}\n`);
    console.log(lines.join('\n'));
  }, 600_000);
});
