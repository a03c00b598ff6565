// The component gallery in Chromium, looked at as a person would: both themes, the fonts, the
// dialog, the toggle rows, the toasts and reduced motion, all inside the content-security policy.
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, screenshot, watchedPage, type Watch } from './browser';
import { serveStatic, type StaticServer } from './server';

const DIST = new URL('../dist-gallery/', import.meta.url).pathname;

// Every token of the look, [dark, light].
const TOKENS: Record<string, [string, string]> = {
  '--bg': ['#0e0e10', '#f6f5ef'],
  '--panel': ['#151518', '#fffffd'],
  '--raise': ['#1c1c20', '#efeee6'],
  '--hover': ['#222227', '#e9e8df'],
  '--line': ['#ffffff13', '#18181b14'],
  '--line-strong': ['#ffffff24', '#18181b29'],
  '--text': ['#ededef', '#18181b'],
  '--muted': ['#a1a1aa', '#5d5d66'],
  '--faint': ['#888891', '#67676f'],
  '--hl': ['#ffe45c', '#ffe14a'],
  '--hl-ink': ['#1a1600', '#1a1600'],
  '--hl-soft': ['#ffe45c24', '#ffdc3c47'],
  '--danger': ['#ff6b6b', '#ca3030'],
  '--ok': ['#6ef0a8', '#138a4c'],
  '--shadow': ['0 20px 60px -20px #000c', '0 20px 50px -24px #18181b59'],
  '--k-link': ['#73c2ff', '#116abf'],
  '--k-code': ['#b89cff', '#7048e8'],
  '--k-email': ['#ff94c8', '#c22a7a'],
  '--k-number': ['#6ef0a8', '#138a4c'],
  '--k-path': ['#5ee6e0', '#0b8a85'],
  '--k-image': ['#ffb25c', '#c46a00'],
  '--k-color': ['#ffe45c', '#8a6a00'],
  '--k-text': ['#d4d4d8', '#52525b'],
  '--k-snippet': ['#ffe45c', '#8a6a00'],
};
const expected = (theme: 0 | 1) => Object.fromEntries(Object.entries(TOKENS).map(([k, v]) => [k, v[theme]]));

let browser: Browser;
let server: StaticServer;
let page: Page;
let watch: Watch;

beforeAll(async () => {
  server = await serveStatic({ gallery: DIST });
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

async function open(query = '', options: Parameters<typeof watchedPage>[1] = {}) {
  ({ page, watch } = await watchedPage(browser, options));
  await page.goto(`${server.origin}gallery/gallery.html${query}`);
  await page.locator('[data-testid=tokens]').waitFor();
  await page.evaluate(() => document.fonts.ready);
}

afterEach(async () => {
  // Whatever a test did, the page stayed inside the policy, off the network and free of errors.
  await expect.poll(() => watch.violations()).toEqual([]);
  expect(watch.offsite).toEqual([]);
  expect(watch.consoleErrors).toEqual([]);
  expect(watch.pageErrors).toEqual([]);
  await page.context().close();
});

const tokens = () =>
  page.evaluate((names) => {
    const style = getComputedStyle(document.documentElement);
    return Object.fromEntries(names.map((n) => [n, style.getPropertyValue(n).trim()]));
  }, Object.keys(TOKENS));

const css = (selector: string, property: string, pseudo?: string) =>
  page.locator(selector).first().evaluate((el, [p, ps]) => getComputedStyle(el, ps ?? null).getPropertyValue(p!), [property, pseudo]);

const box = async (selector: string) => (await page.locator(selector).first().boundingBox())!;

describe('themes', () => {
  it('a page without a theme is dark, and "light" switches every token at once', async () => {
    await open('', { colorScheme: 'light' });
    await page.evaluate(() => document.documentElement.removeAttribute('data-theme'));
    await expect.poll(() => tokens()).toEqual(expected(0));
    await expect.poll(() => css('body', 'color-scheme')).toBe('dark');

    await page.getByRole('button', { name: 'Light', exact: true }).first().click();
    await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe('light');
    await expect.poll(tokens).toEqual(expected(1));
    await expect.poll(() => css('body', 'color-scheme')).toBe('light');
    await expect.poll(() => css('body', 'background-color')).toBe('rgb(246, 245, 239)');
    await expect.poll(() => css('.kind-chip.k-link', 'color')).toBe('rgb(17, 106, 191)');

    await page.getByRole('button', { name: 'Dark', exact: true }).first().click();
    await expect.poll(tokens).toEqual(expected(0));
    await expect.poll(() => css('body', 'background-color')).toBe('rgb(14, 14, 16)');
    await expect.poll(() => css('.kind-chip.k-link', 'color')).toBe('rgb(115, 194, 255)');
  });

  it('"system" follows the system preference, also when it changes', async () => {
    await open('', { colorScheme: 'light' });
    await page.getByRole('button', { name: 'System', exact: true }).first().click();
    await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe('light');
    await page.emulateMedia({ colorScheme: 'dark' });
    await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe('dark');
    await expect.poll(tokens).toEqual(expected(0));
  });

  it.each(['dark', 'light'] as const)('the gallery in the %s theme', async (theme) => {
    await open(`?theme=${theme}`);
    await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
    await page.getByTestId('toast-ok').click();
    await page.getByTestId('toast-error').click();
    await page.locator('.toast').nth(1).waitFor();
    await page.waitForTimeout(400); // let the toasts settle into place
    await screenshot(page, `gallery-${theme}`, '.gallery');

    await page.setViewportSize({ width: 1180, height: 760 });
    await page.getByTestId('open-dialog').click();
    await page.waitForTimeout(300);
    await screenshot(page, `gallery-dialog-${theme}`);
  });
});

describe('type and look', () => {
  it('draws Geist and Geist Mono from bundled files split by script', async () => {
    await open('?theme=dark');
    await expect.poll(() => css('body', 'font-family')).toMatch(/^"Geist Variable", "Segoe UI", system-ui, sans-serif$/);
    await expect.poll(() => css('.kbd', 'font-family')).toMatch(/^"Geist Mono Variable"/);
    const loaded = await page.evaluate(() =>
      [...document.fonts].filter((f) => f.status === 'loaded').map((f) => `${f.family} ${f.weight}`),
    );
    expect(loaded).toContain('Geist Variable 100 900');
    expect(loaded).toContain('Geist Mono Variable 100 900');
    const faces = await page.evaluate(() => [...document.fonts].map((f) => f.family));
    expect(faces.filter((f) => f.includes('Geist Variable'))).toHaveLength(5);
    expect(faces.filter((f) => f.includes('Geist Mono Variable'))).toHaveLength(6);
    const fontFiles = watch.requests.filter((u) => u.endsWith('.woff2'));
    expect(fontFiles.length).toBeGreaterThan(0);
    for (const url of fontFiles) expect(url.startsWith(server.origin)).toBe(true);
  });

  it('has the sizes of the look', async () => {
    await open('?theme=dark');
    await expect.poll(() => css('body', 'font-size')).toBe('14px');
    await expect.poll(() => css('h1', 'font-size')).toBe('22px');
    await expect.poll(() => css('h1', 'font-weight')).toBe('750');
    await expect.poll(() => css('body', 'overflow')).toBe('hidden');
    await expect.poll(() => css('body', 'user-select')).toBe('none');

    const chip = await box('.kind-chip.k-link');
    expect([chip.width, chip.height]).toEqual([30, 30]);
    const chipIcon = await box('.kind-chip.k-link svg');
    expect(chipIcon.width).toBe(16);
    await expect.poll(() => css('.kind-chip.k-link svg', 'stroke-width')).toBe('2.2px');
    await expect.poll(() => css('.kind-chip.k-link', 'border-radius')).toBe('8px');
    await expect.poll(() => css('.kind-chip.k-link', 'background-color')).toBe('color(srgb 0.45098 0.760784 1 / 0.15)');

    const btn = await box('.btn:not(.small):not(.icon)');
    expect(btn.height).toBe(34);
    await expect.poll(async () => (await box('.btn.icon')).width).toBe(34);
    await expect.poll(async () => (await box('.btn.small')).height).toBe(28);
    await expect.poll(async () => (await box('.icon-btn:not(.tiny)')).width).toBe(30);
    await expect.poll(async () => (await box('.icon-btn.tiny')).width).toBe(22);
    await expect.poll(async () => (await box('.input:not(.small)')).height).toBe(34);
    await expect.poll(async () => (await box('.chip')).height).toBe(26);
    await expect.poll(async () => (await box('.swatch')).width).toBe(26);

    const key = await box('.kbd');
    expect(key.height).toBeGreaterThanOrEqual(20);
    expect(key.width).toBeGreaterThanOrEqual(20);
    await expect.poll(() => css('.kbd', 'border-bottom-width')).toBe('2px');
    await expect.poll(() => css('.btn.primary .kbd', 'color')).toBe('rgb(26, 22, 0)');

    const track = await box('.switch');
    expect([track.width, track.height]).toEqual([38, 22]);
    await expect.poll(() => css('.toggle-label', 'font-weight')).toBe('600');
    await expect.poll(() => css('.setting + .setting', 'border-top-width')).toBe('1px');

    // Focus shows the accent outline 2 px off the element.
    await page.keyboard.press('Tab');
    await expect
      .poll(() => page.evaluate(() => getComputedStyle(document.activeElement!).outlineColor))
      .toBe('rgb(255, 228, 92)');
    await expect.poll(() => page.evaluate(() => getComputedStyle(document.activeElement!).outlineOffset)).toBe('2px');
  });

  it('marks search matches with the highlighter, both ends on each line of a wrapped piece', async () => {
    await open('?theme=dark');
    const marks = page.getByTestId('highlight-snippet').locator('mark.hl');
    await expect.poll(() => marks.allTextContents()).toEqual(['quarterly', 'Friday']);
    await expect.poll(() => page.getByTestId('highlight-snippet').textContent()).toBe('…the quarterly report is due on Friday…');
    await expect.poll(() => page.getByTestId('highlight-fallback').textContent()).toBe('No search: the plain preview is shown.');
    // In the dark theme the marked text turns dark; in the light theme it keeps its colour.
    await expect.poll(() => css('mark.hl', 'color')).toBe('rgb(26, 22, 0)');

    const wrapped = page.getByTestId('highlight-wrapped').locator('mark');
    const lines = await wrapped.evaluate((el) => [...el.getClientRects()].map((r) => r.width));
    expect(lines.length).toBeGreaterThanOrEqual(2);
    await expect.poll(() => wrapped.evaluate((el) => getComputedStyle(el).getPropertyValue('box-decoration-break'))).toBe('clone');

    await page.getByRole('button', { name: 'Light', exact: true }).first().click();
    await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe('light');
    await expect.poll(() => css('mark.hl', 'color')).toBe(await css('[data-testid=highlight-snippet]', 'color'));
  });
});

describe('modal dialog', () => {
  const dialog = () => page.getByRole('dialog', { name: 'New folder' });
  const openDialog = async () => {
    await page.getByTestId('open-dialog').click();
    await dialog().waitFor();
  };

  it('closes on Escape pressed in one of its fields', async () => {
    await open('?theme=dark');
    await openDialog();
    await page.getByTestId('dialog-field').fill('Work');
    await page.getByTestId('dialog-field').press('Escape');
    await expect.poll(() => dialog().count()).toBe(0);
  });

  it('closes on a press on the scrim and on its close button', async () => {
    await open('?theme=dark');
    await openDialog();
    await page.mouse.move(20, 20);
    await page.mouse.down();
    await expect.poll(() => dialog().count()).toBe(0);
    await page.mouse.up();

    await openDialog();
    await page.getByRole('button', { name: 'Close' }).click();
    await expect.poll(() => dialog().count()).toBe(0);
  });

  it('stays open when a press that began inside is released on the scrim', async () => {
    await open('?theme=dark');
    await openDialog();
    const title = await box('.modal h2');
    await page.mouse.move(title.x + 5, title.y + 5);
    await page.mouse.down();
    await page.mouse.move(20, 20, { steps: 5 });
    await page.mouse.up();
    await expect.poll(() => dialog().count()).toBe(1);
    // Its full width once the entrance (a slight scale) is over.
    await expect.poll(async () => (await box('.modal')).width).toBe(440);
    await expect.poll(() => css('.modal', 'border-radius')).toBe('16px');
    await expect.poll(() => css('.scrim', 'background-color')).toBe('rgba(0, 0, 0, 0.45)');
    await expect.poll(() => css('.scrim', 'backdrop-filter')).toBe('blur(3px)');
  });
});

describe('toggle rows and toasts', () => {
  it('a toggle row flips from its label text, and from the keyboard', async () => {
    await open('?theme=dark');
    const toggle = page.getByRole('switch', { name: /Record pictures/ });
    await expect.poll(() => toggle.isChecked()).toBe(false);
    await page.getByText('Record pictures', { exact: true }).click();
    await expect.poll(() => toggle.isChecked()).toBe(true);
    await page.getByText('Quick paste puts the clip into the program in front.').click();
    await expect.poll(() => page.getByRole('switch', { name: /Paste after choosing/ }).isChecked()).toBe(false);

    await toggle.focus();
    await page.keyboard.press('Space');
    await expect.poll(() => toggle.isChecked()).toBe(false);
    await expect.poll(() => page.locator('.toggle input:focus-visible + .switch').count()).toBe(1);

    // A disabled row does not flip.
    await page.getByText('Start hidden', { exact: true }).click({ force: true });
    await expect.poll(() => page.getByRole('switch', { name: /Start hidden/ }).isChecked()).toBe(false);
  });

  it('keeps three toasts at most, above dialogs, letting the mouse through', async () => {
    await open('?theme=dark');
    await page.getByTestId('open-dialog').click();
    // Shown and measured in one go: an "ok" toast lives only 2.2 s, less than a slow machine
    // may take between two steps of a test.
    const seen = await page.evaluate(async () => {
      const click = (id: string) => (document.querySelector(`[data-testid=${id}]`) as HTMLElement).click();
      for (let i = 0; i < 4; i++) click('toast-ok');
      click('toast-error');
      await new Promise((done) => requestAnimationFrame(done));
      const style = (el: Element) => getComputedStyle(el);
      const stack = document.querySelector('.toasts')!;
      const ok = document.querySelector('.toast.ok')!;
      const error = document.querySelector('.toast.error')!;
      return {
        toasts: [...document.querySelectorAll('.toast')].map((t) => t.className),
        aboveScrim: Number(style(stack).zIndex) > Number(style(document.querySelector('.scrim')!).zIndex),
        pointerEvents: style(stack).pointerEvents,
        gapBelow: innerHeight - stack.getBoundingClientRect().bottom,
        okIcon: style(ok.querySelector('svg')!).color,
        okColours: [style(ok).backgroundColor, style(ok).color],
        errorColours: [style(error).backgroundColor, style(error).color],
        // The drawn stack is left to the live regions beside it, one polite and one assertive.
        hidden: stack.getAttribute('aria-hidden'),
        live: [...document.querySelectorAll('[data-live]')].map((r) => [r.getAttribute('aria-live'), r.textContent]),
      };
    });
    expect(seen).toEqual({
      toasts: ['toast ok', 'toast ok', 'toast error'],
      aboveScrim: true,
      pointerEvents: 'none',
      gapBelow: 18,
      okIcon: 'rgb(19, 138, 76)',
      okColours: ['rgb(237, 237, 239)', 'rgb(14, 14, 16)'],
      errorColours: ['rgb(207, 58, 58)', 'rgb(255, 255, 255)'],
      hidden: 'true',
      live: [
        ['polite', 'Copied to the clipboardCopied to the clipboard'],
        ['assertive', 'That clip is gone'],
      ],
    });
  });
});

describe('reduced motion', () => {
  /** Animations started since `motion` was called: counted as they start, since on a busy
   * machine one of 0.2 s can be over before the page is read. */
  const started = () => page.evaluate(() => (window as unknown as { started: number }).started);
  const motion = async () => {
    await page.evaluate(() => {
      const counter = window as unknown as { started: number };
      counter.started = 0;
      document.addEventListener('animationstart', () => counter.started++);
    });
    await page.getByTestId('toast-error').click();
    await page.getByTestId('open-dialog').click();
    return page.evaluate(() => {
      const style = (selector: string, property: string, pseudo?: string) =>
        getComputedStyle(document.querySelector(selector)!, pseudo ?? null).getPropertyValue(property);
      return {
        styles: {
          modal: style('.modal', 'animation-name'),
          scrim: style('.scrim', 'animation-name'),
          toast: style('.toast', 'animation-name'),
          knob: style('.switch', 'transition-duration', '::after'),
          button: style('.btn', 'transition-duration'),
        },
      };
    });
  };

  it('animates dialogs, toasts and switches normally', async () => {
    await open('?theme=dark', { reducedMotion: 'no-preference' });
    const { styles } = await motion();
    await expect.poll(started).toBeGreaterThan(0);
    expect(styles).toMatchObject({ modal: 'modal-in', scrim: 'scrim-in', toast: 'toast-in' });
    expect(styles.knob).toMatch(/^0\.2s/);
  });

  it('turns every transition and animation off when the system asks', async () => {
    await open('?theme=dark', { reducedMotion: 'reduce' });
    const { styles } = await motion();
    // Two frames on, with the dialog and the toast on show, nothing has started.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await expect.poll(() => started()).toBe(0);
    expect(styles).toEqual({ modal: 'none', scrim: 'none', toast: 'none', knob: '0s', button: '0s' });
    await page.keyboard.press('Escape');
    // The knob is in its new place at once.
    await page.getByText('Record pictures', { exact: true }).click();
    await expect.poll(() => page.locator('.toggle:has(input:checked)').count()).toBeGreaterThan(0);
    await expect.poll(() => css('.toggle:has(input:checked) .switch', 'transform', '::after')).toBe('matrix(1, 0, 0, 1, 16, 0)');
  });
});

describe('content-security policy', () => {
  it('is in force: an inline script is refused and reported', async () => {
    await open('?theme=dark');
    const ran = await page.evaluate(() => {
      const script = document.createElement('script');
      script.textContent = 'window.inlineRan = true';
      document.head.append(script);
      return (window as unknown as { inlineRan?: boolean }).inlineRan ?? false;
    });
    expect(ran).toBe(false);
    await expect.poll(() => watch.violations()).toEqual(['script-src-elem inline']);
    // Clear what this test provoked, so the after-check sees only the page's own behaviour.
    await page.evaluate(() => (window.__violations = []));
    watch.consoleErrors.length = 0;
  });
});
