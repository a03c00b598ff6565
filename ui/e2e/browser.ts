// Debian's Chromium, driven by playwright-core, kept off the network: every request that is
// not for 127.0.0.1 is refused and recorded, and so is every content-security-policy violation.
import { mkdir } from 'node:fs/promises';
import { chromium, type Browser, type BrowserContextOptions, type Page } from 'playwright-core';

export const ARTIFACTS = new URL('../artifacts/', import.meta.url).pathname;

export function launchBrowser(): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

export interface Watch {
  /** Every URL the page asked for, in order. */
  requests: string[];
  /** Requests for anything but 127.0.0.1, refused. */
  offsite: string[];
  consoleErrors: string[];
  pageErrors: string[];
  /** Content-security-policy violations the page reported. */
  violations(): Promise<string[]>;
}

declare global {
  interface Window {
    __violations?: string[];
  }
}

/** A fresh page in its own context, watched for network use, errors and policy violations. */
export async function watchedPage(browser: Browser, options: BrowserContextOptions = {}): Promise<{ page: Page; watch: Watch }> {
  const context = await browser.newContext({ viewport: { width: 1180, height: 760 }, ...options });
  const page = await context.newPage();
  const watch: Watch = {
    requests: [],
    offsite: [],
    consoleErrors: [],
    pageErrors: [],
    violations: () => page.evaluate(() => window.__violations ?? []),
  };
  await context.route('**/*', (route) => {
    const url = route.request().url();
    watch.requests.push(url);
    if (new URL(url).hostname === '127.0.0.1') return route.continue();
    watch.offsite.push(url);
    return route.abort('blockedbyclient');
  });
  page.on('console', (m) => {
    if (m.type() === 'error') watch.consoleErrors.push(m.text());
  });
  page.on('pageerror', (e) => watch.pageErrors.push(e.message));
  await context.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => {
      window.__violations!.push(`${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  return { page, watch };
}

export async function screenshot(page: Page, name: string, fullHeightOf?: string): Promise<void> {
  await mkdir(ARTIFACTS, { recursive: true });
  if (fullHeightOf) {
    // The page never scrolls; make the window as tall as the scrolling column to see all of it.
    const height = await page.locator(fullHeightOf).evaluate((el) => el.scrollHeight);
    const width = page.viewportSize()?.width ?? 1180;
    await page.setViewportSize({ width, height });
  }
  await page.screenshot({ path: `${ARTIFACTS}${name}.png` });
}
