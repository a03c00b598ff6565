// Driving the quick window in the browser tests: its page at 720 × 480 against the bridge, the
// bridge's commands and harness, and what the page shows.
import type { Browser, Page } from 'playwright-core';
import { expect } from 'vitest';
import { Bridge, connectPage } from './bridge';
import { watchedPage, type Watch } from './browser';

export interface ShellState {
  quickVisible: boolean;
  /** Paste keystrokes sent since the window was opened. */
  pastes: number;
}

export class QuickPage {
  private pastes = 0;
  /** The back end's clock, fixed and moved on a second before each capture so that the
   * history's order never depends on two captures falling in the same millisecond. */
  private now = 1_765_000_000_000;

  /** The commands this helper ran, apart from those of the page. */
  private own: string[] = [];
  /** "quick-shown" events the bridge sent so far. */
  private shownEvents = 0;

  private constructor(
    readonly page: Page,
    readonly watch: Watch,
    readonly bridge: Bridge,
  ) {
    bridge.onEvent((e) => {
      if (e.event === 'quick-shown') this.shownEvents++;
    });
  }

  static async open(
    browser: Browser,
    bridge: Bridge,
    origin: string,
    colorScheme: 'dark' | 'light' = 'dark',
    beforeLoad?: (page: Page) => Promise<void>,
  ): Promise<QuickPage> {
    const { page, watch } = await watchedPage(browser, { viewport: { width: 720, height: 480 }, colorScheme });
    await connectPage(page, bridge, 'quick');
    await beforeLoad?.(page);
    await page.goto(`${origin}app/index.html?window=quick`);
    const quick = new QuickPage(page, watch, bridge);
    await expect.poll(() => page.locator('.quick-foot').count()).toBe(1);
    return quick;
  }

  /** Runs a command (or a harness command) and gives its result; a failure fails the test. */
  async call<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
    this.own.push(cmd);
    const reply = await this.bridge.request(cmd, args);
    if ('error' in reply) throw new Error(`${cmd} failed: ${reply.error}`);
    return reply.ok as T;
  }

  private async tick(): Promise<void> {
    this.now += 1000;
    await this.call('harness.clock', { now: this.now });
  }

  async capture(text: string, source?: string): Promise<void> {
    await this.tick();
    expect(await this.call('harness.capture', source ? { text, source } : { text })).toBe('stored');
  }

  /** A picture of one colour. */
  async capturePicture(width: number, height: number, rgba: [number, number, number, number]): Promise<void> {
    const bytes = Buffer.alloc(width * height * 4);
    for (let i = 0; i < bytes.length; i += 4) bytes.set(rgba, i);
    const picture = { width, height, rgba: bytes.toString('base64') };
    await this.tick();
    expect(await this.call('harness.capture', { picture })).toBe('stored');
  }

  async saveSnippet(keyword: string, name: string, body: string): Promise<number> {
    return this.call<number>('save_snippet', { id: null, name, keyword, body });
  }

  /** Saves the settings with some fields changed, as the settings view does. */
  async changeSettings(changes: Record<string, unknown>): Promise<void> {
    const info = await this.call<{ settings: Record<string, unknown> }>('app_info');
    await this.call('save_settings', { settings: { ...info.settings, ...changes } });
  }

  async clipIds(): Promise<number[]> {
    const rows = await this.call<{ id: number }[]>('list_clips', { query: {} });
    return rows.map((r) => r.id);
  }

  async shell(): Promise<ShellState> {
    const state = await this.call<{ quickVisible: boolean; pastes: number }>('harness.shell');
    this.pastes += state.pastes;
    return { quickVisible: state.quickVisible, pastes: this.pastes };
  }

  /** Shows the quick window as the shortcut does, which sends "quick-shown" to the page, and
   * waits until the page has taken the event in (so that no key pressed next comes before it). */
  async show(): Promise<void> {
    if ((await this.shell()).quickVisible) await this.call('hide_quick');
    const before = this.shownEvents;
    await this.call('toggle_quick_window');
    await expect.poll(() => this.shownEvents).toBe(before + 1);
    // The event reaches the page by an evaluation sent before this one; the page then draws in
    // a microtask.
    await this.page.evaluate(() => new Promise((done) => setTimeout(done, 0)));
    expect((await this.shell()).quickVisible).toBe(true);
  }

  footText(): Promise<string | null> {
    return this.page.getByTestId('quick-foot').textContent();
  }

  async clipboardText(): Promise<string | null> {
    const clipboard = await this.call<{ text?: string } | null>('harness.clipboard');
    return clipboard?.text ?? null;
  }

  /** How often the page ran a command so far. */
  count(cmd: string): number {
    const times = (list: string[]) => list.filter((c) => c === cmd).length;
    return times(this.bridge.commands) - times(this.own);
  }

  /** The commands the page ran, in order. */
  pageCommands(): string[] {
    const own = [...this.own];
    return this.bridge.commands.filter((c) => {
      const i = own.indexOf(c);
      if (i < 0) return true;
      own.splice(i, 1);
      return false;
    });
  }

  // What the page shows.

  searchValue(): Promise<string> {
    return this.page.getByRole('textbox', { name: 'Search' }).inputValue();
  }

  placeholder(): Promise<string | null> {
    return this.page.getByRole('textbox', { name: 'Search' }).getAttribute('placeholder');
  }

  searchFocused(): Promise<boolean> {
    return this.page.evaluate(() => document.activeElement?.getAttribute('aria-label') === 'Search');
  }

  selectedTab(): Promise<string[]> {
    return this.page.locator('[role=tab][aria-selected=true]').allTextContents();
  }

  /** The one-line texts of the entries, in order. */
  texts(): Promise<string[]> {
    return this.page.locator('.quick-item .quick-text').allTextContents();
  }

  /** The data-entry marks ("clip-3", "snippet-1") of the entries, in order. */
  entries(): Promise<string[]> {
    return this.page.locator('.quick-item').evaluateAll((items) => items.map((item) => item.getAttribute('data-entry') ?? ''));
  }

  /** The entries marked selected, by their data-entry marks. */
  selected(): Promise<string[]> {
    return this.page
      .locator('.quick-item[aria-selected=true]')
      .evaluateAll((items) => items.map((item) => item.getAttribute('data-entry') ?? ''));
  }

  emptyText(): Promise<string | null> {
    return this.page.locator('.quick-empty').textContent({ timeout: 1000 }).catch(() => null);
  }

  /** The headline that stands in the list while the history is locked, or null. */
  lockedText(): Promise<string | null> {
    return this.page.locator('.quick-locked-title').textContent({ timeout: 1000 }).catch(() => null);
  }

  previewText(): Promise<string> {
    return this.page.getByTestId('quick-preview').innerText();
  }

  /** The toasts' messages, without their buttons. */
  toasts(): Promise<string[]> {
    return this.page.locator('.toast > span').allTextContents();
  }

  /** The toast's "Undo" button. */
  undoButton() {
    return this.page.locator('.toast').getByRole('button', { name: 'Undo' });
  }

  /** Stops events from reaching the page, so that it keeps showing what it has. */
  async holdEvents(): Promise<() => Promise<void>> {
    await this.page.evaluate(() => {
      const w = window as unknown as Record<string, unknown>;
      w.__heldEvent = w.__fennimarEvent;
      w.__fennimarEvent = () => {};
    });
    return async () => {
      await this.page.evaluate(() => {
        const w = window as unknown as Record<string, unknown>;
        w.__fennimarEvent = w.__heldEvent;
      });
    };
  }

  async close(): Promise<void> {
    await this.page.context().close();
  }
}
