// The main window's page against the headless bridge in a fresh data directory, with the few
// moves its browser tests share: filling the history, fixing the clock, reading the bridge.
import { execFileSync } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, BrowserContextOptions, Page } from 'playwright-core';
import { expect } from 'vitest';
import { Bridge, bridgeCommand, connectPage } from './bridge';
import { launchBrowser, watchedPage, type Watch } from './browser';
import { serveStatic, type StaticServer } from './server';

const DIST = new URL('../dist/', import.meta.url).pathname;

/** 14 Dec 2026, 15:00 local time: a fixed "now" for the back end and the page alike. */
export const NOW = new Date(2026, 11, 14, 15, 0, 0).getTime();
export const MINUTE = 60_000;
export const DAY = 86_400_000;

export interface Shared {
  browser: Browser;
  server: StaticServer;
}

export async function startShared(): Promise<Shared> {
  return { server: await serveStatic({ app: DIST }), browser: await launchBrowser() };
}

export async function stopShared(shared: Shared | undefined): Promise<void> {
  await shared?.browser.close();
  await shared?.server.close();
}

export class Session {
  page!: Page;
  watch!: Watch;
  /** The back end's clock; each capture moves it on by a second, so clips keep their order. */
  private time = NOW;

  private constructor(
    readonly shared: Shared,
    readonly bridge: Bridge,
    readonly dataDir: string,
  ) {}

  /** A bridge on a fresh data directory, its clock fixed half a minute before `NOW`. */
  static async start(shared: Shared): Promise<Session> {
    const dataDir = await mkdtemp(join(tmpdir(), 'fennimar-history-'));
    const session = new Session(shared, Bridge.start(bridgeCommand(), { FENNIMAR_DATA_DIR: dataDir }), dataDir);
    await session.clock(NOW - 30_000);
    return session;
  }

  /** Runs a bridge command; a failure throws its text. */
  async call<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
    const reply = await this.bridge.request(cmd, args);
    if ('error' in reply) throw new Error(`${cmd}: ${reply.error}`);
    return reply.ok as T;
  }

  clock(now: number): Promise<unknown> {
    this.time = now;
    return this.call('harness.clock', { now });
  }

  /** Records a copied text as if it came from `source`, a second after the last capture. */
  async capture(text: string, source?: string): Promise<string> {
    await this.clock(this.time + 1000);
    return this.call('harness.capture', source ? { text, source } : { text });
  }

  /** Records a picture of `width` × `height` in two colours, left and right. */
  async capturePicture(width: number, height: number, source?: string): Promise<string> {
    await this.clock(this.time + 1000);
    const rgba = Buffer.alloc(width * height * 4);
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const i = (y * width + x) * 4;
        const left = x < width / 2;
        rgba.set(left ? [255, 178, 92, 255] : [115, 194, 255, 255], i);
        if ((x + y) % 17 === 0) rgba.set([24, 24, 27, 255], i);
      }
    }
    return this.call('harness.capture', { picture: { width, height, rgba: rgba.toString('base64') }, ...(source ? { source } : {}) });
  }

  /** Ids of the clips, newest first. */
  async ids(): Promise<number[]> {
    const rows = await this.call<{ id: number }[]>('list_clips', { query: { limit: 100000 } });
    return rows.map((r) => r.id);
  }

  /** Runs SQL on the database behind the bridge's back (to spoil a sealed row). */
  sql(statement: string): void {
    execFileSync('sqlite3', [join(this.dataDir, 'fennimar.db'), statement]);
  }

  /** How many times the page sent `cmd` so far. */
  sent(cmd: string): number {
    return this.bridge.commands.filter((c) => c === cmd).length;
  }

  /** Opens the main window's page, its clock fixed at `NOW`, and waits until it has drawn; `init`
   * runs in the page after the transport is in place. */
  async open(options: BrowserContextOptions = {}, init?: () => void): Promise<Page> {
    ({ page: this.page, watch: this.watch } = await watchedPage(this.shared.browser, { colorScheme: 'dark', ...options }));
    await this.page.clock.setFixedTime(NOW);
    await connectPage(this.page, this.bridge, 'main');
    if (init) await this.page.addInitScript(init);
    await this.page.goto(`${this.shared.server.origin}app/index.html`);
    await expect.poll(() => this.page.locator('.main-window').count()).toBe(1);
    return this.page;
  }

  /** Checks the page stayed quiet, then ends the page, the bridge and the data directory. */
  async end(): Promise<void> {
    if (this.page) {
      await expect.poll(() => this.watch.violations()).toEqual([]);
      expect(this.watch.offsite).toEqual([]);
      expect(this.watch.consoleErrors).toEqual([]);
      expect(this.watch.pageErrors).toEqual([]);
      await this.page.context().close();
    }
    await this.bridge.close();
    await rm(this.dataDir, { recursive: true, force: true });
  }
}

/** The texts of the clip rows on show, in order. */
export function rowTexts(page: Page): Promise<string[]> {
  return page.locator('.clips [role=option] .clip-body > :first-child').allTextContents();
}

/** The id of the selected row, or null. */
export function selectedRow(page: Page): Promise<number | null> {
  return page.evaluate(() => {
    const el = document.querySelector('.clips [role=option][aria-selected=true]');
    return el ? Number((el as HTMLElement).dataset.clipId) : null;
  });
}

/** The toasts' messages, without their buttons. */
export function toasts(page: Page): Promise<string[]> {
  return page.locator('.toast > span').allTextContents();
}
