// The main window against the headless bridge for the folder, snippet and settings tests: each
// test gets a fresh home folder (with the data directory and a Downloads folder inside) and a
// fresh page, and reaches the views through the sidebar as a person would.
import { copyFileSync, readFileSync } from 'node:fs';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, expect } from 'vitest';
import { Bridge, bridgeCommand, connectPage } from './bridge';
import { launchBrowser, watchedPage, type Watch } from './browser';
import { serveStatic, type StaticServer } from './server';

const DIST = new URL('../dist/', import.meta.url).pathname;

/** Polls until the value holds; machines are shared and slow at times, so it waits long. */
export function until<T>(value: () => T | Promise<T>, options: { timeout?: number } = {}) {
  return expect.poll(value, { timeout: 20_000, interval: 50, ...options });
}

export interface ViewsSession {
  page: Page;
  watch: Watch;
  bridge: Bridge;
  /** The bridge's HOME; the data directory is `home/data`, downloads go to `home/Downloads`. */
  home: string;
  /** Runs a bridge command (the harness's too); a failure throws its text. */
  call<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  /** Opens the main window in the given colour scheme and waits for the sidebar. */
  open(scheme?: 'dark' | 'light'): Promise<void>;
  /** Chooses a sidebar entry ("Snippets", "Settings", …). */
  nav(entry: string): Promise<void>;
  /** The texts of the toasts on show, oldest first. */
  toasts(): Promise<string[]>;
  /** Waits until a toast with exactly this text is on show. */
  toast(text: string): Promise<void>;
}

/**
 * Registers the hooks of a test file and gives back the current test's session. Every test
 * ends with no policy violation, no request off 127.0.0.1 and no error in the page.
 */
export function useViewsSession(): () => ViewsSession {
  let browser: Browser;
  let server: StaticServer;
  let session: ViewsSession | undefined;

  beforeAll(async () => {
    // The stand-in answers only a few commands; these views need the whole back end.
    if (!process.env.FENNIMAR_BRIDGE) {
      throw new Error('These tests need the headless bridge: build fennimar-bridge or set FENNIMAR_BRIDGE');
    }
    server = await serveStatic({ app: DIST });
    browser = await launchBrowser();
  });

  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  beforeEach(async () => {
    const home = await mkdtemp(join(tmpdir(), 'fennimar-views-'));
    await mkdir(join(home, 'Downloads'));
    await mkdir(join(home, '.config'));
    const bridge = Bridge.start(bridgeCommand(), {
      HOME: home,
      XDG_CONFIG_HOME: join(home, '.config'),
      XDG_DATA_HOME: join(home, '.local', 'share'),
      FENNIMAR_DATA_DIR: join(home, 'data'),
    });
    const s: ViewsSession = {
      page: undefined as unknown as Page,
      watch: undefined as unknown as Watch,
      bridge,
      home,
      async call<T>(cmd: string, args: Record<string, unknown> = {}) {
        const reply = await bridge.request(cmd, args);
        if ('error' in reply) throw new Error(`${cmd}: ${reply.error}`);
        return reply.ok as T;
      },
      async open(scheme = 'dark') {
        ({ page: s.page, watch: s.watch } = await watchedPage(browser, { colorScheme: scheme }));
        await connectPage(s.page, bridge, 'main');
        await s.page.goto(`${server.origin}app/index.html`);
        await s.page.locator('.sidebar').waitFor();
      },
      async nav(entry) {
        await s.page.locator('.sidebar').getByRole('button', { name: entry, exact: true }).click();
      },
      toasts: () => s.page.locator('.toast').allTextContents(),
      async toast(text) {
        await until(() => s.toasts()).toContain(text);
      },
    };
    session = s;
  });

  afterEach(async () => {
    const s = session!;
    session = undefined;
    if (s.page) {
      await expect.poll(() => s.watch.violations()).toEqual([]);
      expect(s.watch.offsite).toEqual([]);
      expect(s.watch.consoleErrors).toEqual([]);
      expect(s.watch.pageErrors).toEqual([]);
      await s.page.context().close();
    }
    await s.bridge.close();
    await rm(s.home, { recursive: true, force: true });
  });

  return () => session!;
}

/**
 * Puts into `folder` what another computer that turned sync on at the same moment leaves there
 * when its key wins: its key file, made with the same passphrase (by a bridge of its own) a
 * second before the folder's, as the sync program's conflict copy.
 */
export async function addWinningKeyCopy(home: string, folder: string, passphrase: string): Promise<void> {
  const made = (dir: string) => JSON.parse(readFileSync(join(dir, 'fennimar-sync.json'), 'utf8')).created as number;
  const other = await mkdtemp(join(home, 'other-computer-'));
  const bridge = Bridge.start(bridgeCommand(), { HOME: other, FENNIMAR_DATA_DIR: join(other, 'data') });
  try {
    const theirs = join(other, 'Sync');
    await mkdir(theirs);
    const ask = async (cmd: string, args: Record<string, unknown> = {}) => {
      const reply = await bridge.request(cmd, args);
      if ('error' in reply) throw new Error(`${cmd}: ${reply.error}`);
    };
    await ask('harness.clock', { now: made(folder) - 1000 });
    await ask('sync_enable', { folder: theirs, passphrase });
    copyFileSync(join(theirs, 'fennimar-sync.json'), join(folder, 'fennimar-sync.sync-conflict-20270103-101010-ABCDEFG.json'));
  } finally {
    await bridge.close();
  }
}
