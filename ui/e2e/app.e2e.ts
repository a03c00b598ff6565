// The application's page as the desktop program loads it, with the back end reached through the
// same transport the shell provides: commands through webkit.messageHandlers.ipc, events through
// __fennimarEvent.
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { Bridge, bridgeCommand, connectPage } from './bridge';
import { launchBrowser, screenshot, watchedPage, type Watch } from './browser';
import { serveStatic, type StaticServer } from './server';

const DIST = new URL('../dist/', import.meta.url).pathname;

let browser: Browser;
let server: StaticServer;
let bridge: Bridge;
let dataDir: string;
let page: Page;
let watch: Watch;

beforeAll(async () => {
  server = await serveStatic({ app: DIST });
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

beforeEach(async () => {
  dataDir = await mkdtemp(join(tmpdir(), 'fennimar-ui-'));
  bridge = Bridge.start(bridgeCommand(), { FENNIMAR_DATA_DIR: dataDir });
});

afterEach(async () => {
  await expect.poll(() => watch.violations()).toEqual([]);
  expect(watch.offsite).toEqual([]);
  expect(watch.consoleErrors).toEqual([]);
  expect(watch.pageErrors).toEqual([]);
  await page.context().close();
  await bridge.close();
  await rm(dataDir, { recursive: true, force: true });
});

async function open(windowLabel: 'main' | 'quick') {
  ({ page, watch } = await watchedPage(browser, { colorScheme: 'dark' }));
  await connectPage(page, bridge, windowLabel);
  await page.goto(`${server.origin}app/index.html${windowLabel === 'quick' ? '?window=quick' : ''}`);
}

describe('the page', () => {
  it('is one module and one stylesheet from assets beside it, with no inline script', async () => {
    const html = await readFile(join(DIST, 'index.html'), 'utf8');
    const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
    expect(scripts).toHaveLength(1);
    expect(scripts[0][1]).toMatch(/type="module"/);
    expect(scripts[0][1]).toMatch(/src="\.\/assets\/[^"]+\.js"/);
    expect(scripts[0][2].trim()).toBe('');
    expect(html.match(/<link rel="stylesheet"[^>]*href="\.\/assets\/[^"]+\.css"/g)).toHaveLength(1);
    expect(html).not.toMatch(/<style\b/);
    expect(html).not.toMatch(/ on[a-z]+=/);

    await open('main');
    await expect.poll(() => page.title()).toBe('Fennimar');
    await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe('en');
    await expect.poll(() => page.evaluate(() => document.characterSet)).toBe('UTF-8');
    await expect.poll(() => page.locator('meta[name=viewport]').getAttribute('content')).toBe('width=device-width, initial-scale=1.0');
    await expect.poll(() => page.locator('body > #root').count()).toBe(1);
  });
});

describe('main window', () => {
  it('shows the application information and follows "state-changed" with one fetch', async () => {
    await open('main');
    await expect.poll(() => page.locator('.sidebar .recording').count()).toBe(1);
    await expect.poll(() => page.evaluate(() => document.body.classList.contains('is-quick'))).toBe(false);
    await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe('dark');
    await expect.poll(() => page.locator('.sidebar .recording').textContent()).toBe('Recording copies');
    await screenshot(page, 'app-main');

    const infoFetches = () => bridge.commands.filter((c) => c === 'app_info').length;
    expect(infoFetches()).toBe(1);
    await page.locator('.sidebar .recording').click();
    await expect.poll(() => page.locator('.sidebar .recording').textContent()).toBe('Paused');
    await page.waitForTimeout(300);
    expect(bridge.commands.filter((c) => c === 'set_paused')).toHaveLength(1);
    expect(infoFetches()).toBe(2);
  });
});

describe('quick window', () => {
  it('marks the body and draws on the panel colour', async () => {
    await open('quick');
    await expect.poll(() => page.evaluate(() => document.body.classList.contains('is-quick'))).toBe(true);
    await expect.poll(() => page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe('rgb(21, 21, 24)');
    await expect.poll(() => page.locator('.quick-foot').count()).toBe(1);
    await page.setViewportSize({ width: 720, height: 480 });
    await screenshot(page, 'app-quick');
  });
});
