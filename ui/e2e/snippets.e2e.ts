// The snippets view in the main window against the real back end: the list, the filter and the
// editor record, saved only on Save or Ctrl+S.
import { describe, expect, it } from 'vitest';
import { screenshot } from './browser';
import { useViewsSession, until, type ViewsSession } from './views-helpers';

const session = useViewsSession();

interface SavedSnippet {
  id: number;
  name: string;
  keyword: string;
  body: string;
  uses: number;
}

const saved = (s: ViewsSession) => s.call<SavedSnippet[]>('snippets');
const add = (s: ViewsSession, name: string, keyword: string, body: string) =>
  s.call<number>('save_snippet', { id: null, name, keyword, body });

async function openSnippets(scheme: 'dark' | 'light' = 'dark'): Promise<ViewsSession> {
  const s = session();
  await s.open(scheme);
  await s.nav('Snippets');
  await s.page.getByRole('heading', { name: 'Snippets', level: 1 }).waitFor();
  return s;
}

/** How many snippets the page has asked to save. */
const saves = (s: ViewsSession) => s.bridge.commands.filter((c) => c === 'save_snippet').length;

const rows = (s: ViewsSession) => s.page.locator('.snippet-row');
const rowNames = (s: ViewsSession) => s.page.locator('.snippet-row b').allTextContents();
const chosenRow = (s: ViewsSession) => s.page.locator('.snippet-row.on b').allTextContents();
const field = (s: ViewsSession, label: string) => s.page.locator('.editor').getByLabel(label, { exact: true });
const body = (s: ViewsSession) => field(s, 'Text');

describe('the list', () => {
  it('shows the empty state and the editor’s invitation with no snippets', async () => {
    const s = await openSnippets();
    await s.page.getByText('No snippets yet').waitFor();
    await s.page.getByText('Make one here, or save any clip as a snippet from its preview.').waitFor();
    await s.page.getByText('Pick a snippet, or make a new one.').waitFor();
    await expect.poll(() => rows(s).count()).toBe(0);
  });

  it('shows each snippet with its keyword and meta line, and filters by name, keyword and body', async () => {
    const s = session();
    await add(s, 'Office address', ';addr', '12 Lime Street\nLondon EC3M 7AA');
    await add(s, 'Thanks', '', 'Thanks for {clipboard}!');
    const used = await add(s, 'Signature', ';sig', `Best,\n${'K'.repeat(70)}`);
    await s.call('use_snippet', { id: used, paste: false });
    await openSnippets();
    await until(() => rows(s).count()).toBe(3);
    const all = await rowNames(s);
    expect(all.sort()).toEqual(['Office address', 'Signature', 'Thanks']);
    const row = (name: string) => rows(s).filter({ has: s.page.locator('b', { hasText: name }) });
    await expect.poll(() => row('Office address').locator('.keyword').textContent()).toBe(';addr');
    await expect.poll(() => row('Thanks').locator('.keyword').count()).toBe(0);
    await expect.poll(() => row('Office address').locator('.snippet-meta').textContent()).toBe('12 Lime Street');
    await expect.poll(() => row('Signature').locator('.snippet-meta').textContent()).toBe('Best, · used 1× · just now');

    const filter = s.page.getByRole('textbox', { name: 'Find a snippet' });
    await expect.poll(() => filter.getAttribute('placeholder')).toBe('Find a snippet…');
    for (const [typed, expected] of [
      ['LIME', ['Office address']],
      [';SIG', ['Signature']],
      ['{clipboard}', ['Thanks']],
      ['address ;addr', ['Office address']],
      ['nothing like it', []],
    ] as const) {
      await filter.fill(typed);
      await until(() => rowNames(s)).toEqual(expected);
    }
    // a filter that keeps nothing shows no text
    await expect.poll(() => s.page.getByText('No snippets yet').count()).toBe(0);
  });
});

describe('the editor', () => {
  it('edits the first snippet while none is chosen, and drops edits when another row is chosen or the view is left', async () => {
    const s = session();
    await add(s, 'First', '', 'one');
    await add(s, 'Second', '', 'two');
    await openSnippets();
    await until(() => rows(s).count()).toBe(2);
    const setupSaves = saves(s);
    const first = (await saved(s))[0];
    await until(() => field(s, 'Name').inputValue()).toBe(first.name);
    await until(() => chosenRow(s)).toEqual([first.name]);

    // the filter hides it, the editor still shows the first snippet received
    await s.page.getByRole('textbox', { name: 'Find a snippet' }).fill('zzz');
    await until(() => rows(s).count()).toBe(0);
    await expect.poll(() => field(s, 'Name').inputValue()).toBe(first.name);
    await s.page.getByRole('textbox', { name: 'Find a snippet' }).fill('');

    await field(s, 'Name').fill('Changed');
    const other = (await saved(s))[1];
    await rows(s).filter({ hasText: other.name }).click();
    await until(() => field(s, 'Name').inputValue()).toBe(other.name);
    await rows(s).filter({ hasText: first.name }).click();
    await until(() => field(s, 'Name').inputValue()).toBe(first.name);

    await field(s, 'Keyword (optional)').fill(';gone');
    await s.nav('Settings');
    await s.nav('Snippets');
    await until(() => field(s, 'Name').inputValue()).toBe(first.name);
    await expect.poll(() => field(s, 'Keyword (optional)').inputValue()).toBe('');
    expect((await saved(s)).map((x) => x.name)).toEqual([first.name, other.name]);
    expect(saves(s)).toBe(setupSaves);
  });

  it('adds a new snippet with Ctrl+S, and a second Ctrl+S saves the same one', async () => {
    const s = await openSnippets();
    await s.page.getByRole('button', { name: 'New', exact: true }).click();
    const name = field(s, 'Name');
    await name.waitFor();
    await expect.poll(() => name.getAttribute('placeholder')).toBe('Office address');
    await expect.poll(() => field(s, 'Keyword (optional)').getAttribute('placeholder')).toBe(';addr');
    await expect.poll(() => body(s).getAttribute('placeholder')).toBe('Hi {clipboard},\n\nThanks for…');
    const save = s.page.getByRole('button', { name: /^Save/ });
    await expect.poll(() => save.isDisabled()).toBe(true);
    await expect.poll(() => s.page.getByRole('button', { name: 'Delete snippet' }).count()).toBe(0);

    await name.fill('Greeting');
    await field(s, 'Keyword (optional)').fill(';hi');
    await body(s).fill('Hello there');
    await until(() => save.isEnabled()).toBe(true);
    await s.page.keyboard.press('Control+s');
    await s.toast('Snippet added');
    await until(() => chosenRow(s)).toEqual(['Greeting']);
    // the saved snippet now has its buttons
    await s.page.getByRole('button', { name: 'Delete snippet' }).waitFor();

    await body(s).fill('Hello there, again');
    // Ctrl+S from anywhere in the window, here the filter box
    await s.page.getByRole('textbox', { name: 'Find a snippet' }).focus();
    await s.page.keyboard.press('Control+s');
    await s.toast('Snippet saved');
    const all = await saved(s);
    expect(all).toHaveLength(1);
    expect(all[0]).toMatchObject({ name: 'Greeting', keyword: ';hi', body: 'Hello there, again' });
  });

  it('shows the back end’s refusal when Ctrl+S saves a snippet without a name', async () => {
    const s = await openSnippets();
    await s.page.getByRole('button', { name: 'New', exact: true }).click();
    await body(s).fill('no name');
    await s.page.keyboard.press('Control+s');
    await until(() => s.page.locator('.toast.error').count()).toBe(1);
    await expect.poll(() => saved(s)).toEqual([]);
  });

  it('puts a placeholder over the selection and gives the focus back after it', async () => {
    const s = session();
    await add(s, 'Due', '', 'Due on DATE, thanks');
    await openSnippets();
    const text = body(s);
    await until(() => text.inputValue()).toBe('Due on DATE, thanks');
    await text.evaluate((el: HTMLTextAreaElement) => {
      el.focus();
      el.setSelectionRange(7, 11);
    });
    await s.page.getByRole('button', { name: '{date}' }).click();
    await until(() => text.inputValue()).toBe('Due on {date}, thanks');
    await until(() => s.page.evaluate(() => document.activeElement?.tagName)).toBe('TEXTAREA');
    await expect.poll(() => text.evaluate((el: HTMLTextAreaElement) => [el.selectionStart, el.selectionEnd])).toEqual([13, 13]);

    // at the caret when nothing is selected, and typing goes on after the token
    await s.page.getByRole('button', { name: '{weekday}' }).click();
    await until(() => text.inputValue()).toBe('Due on {date}{weekday}, thanks');
    await s.page.keyboard.type('!');
    await until(() => text.inputValue()).toBe('Due on {date}{weekday}!, thanks');
    await expect.poll(() => s.page.getByRole('button', { name: '{clipboard}' }).getAttribute('data-tip')).toBe('What’s on the clipboard');
    // nothing is saved before Save
    await expect.poll(async () => (await saved(s))[0].body).toBe('Due on DATE, thanks');
  });

  it('copies the saved snippet with its placeholders filled in', async () => {
    const s = session();
    await s.call('harness.copy_elsewhere', { text: 'the clipboard' });
    await add(s, 'Reply', '', 'About {clipboard}');
    await openSnippets();
    await field(s, 'Name').waitFor();
    await body(s).fill('unsaved edit');
    await s.page.getByRole('button', { name: 'Copy' }).click();
    await s.toast('Copied, with placeholders filled in');
    await expect.poll(() => s.call<{ text: string }>('harness.clipboard')).toMatchObject({ text: 'About the clipboard' });
  });

  it('returns to the first snippet after deleting the edited one, and to the invitation when none is left', async () => {
    const s = session();
    await add(s, 'Keep me', '', 'a');
    await add(s, 'Delete me', '', 'b');
    await openSnippets();
    await until(() => rows(s).count()).toBe(2);
    const [first, second] = await saved(s);
    await rows(s).filter({ hasText: second.name }).click();
    await until(() => field(s, 'Name').inputValue()).toBe(second.name);
    await s.page.getByRole('button', { name: 'Delete snippet' }).click();
    await s.toast('Snippet deleted');
    await until(() => rowNames(s)).toEqual([first.name]);
    await until(() => field(s, 'Name').inputValue()).toBe(first.name);

    await s.page.getByRole('button', { name: 'Delete snippet' }).click();
    await s.page.getByText('Pick a snippet, or make a new one.').waitFor();
    await s.page.getByText('No snippets yet').waitFor();
    await expect.poll(() => saved(s)).toEqual([]);
  });

  it('puts the editor below the list below 980 px', async () => {
    const s = session();
    await add(s, 'Narrow', '', 'x');
    await openSnippets();
    await field(s, 'Name').waitFor();
    await s.page.setViewportSize({ width: 970, height: 700 });
    const box = (selector: string) => s.page.locator(selector).evaluate((el) => el.getBoundingClientRect().toJSON());
    await until(async () => (await box('.snippets-editor-col')).top).toBeGreaterThanOrEqual((await box('.snippets-list-col')).bottom - 1);
    await expect.poll(() => rows(s).isVisible()).toBe(true);
    await expect.poll(() => field(s, 'Name').isVisible()).toBe(true);
    await expect.poll(async () => (await box('.snippets-editor-col')).width).toBe(970 - 236);
  });
});

describe('the look', () => {
  it.each(['dark', 'light'] as const)('in the %s theme', async (scheme) => {
    const s = session();
    await add(s, 'Office address', ';addr', '12 Lime Street\nLondon EC3M 7AA');
    const used = await add(s, 'Thanks', ';ty', 'Thanks for {clipboard}, I’ll get back to you on {weekday}.');
    await add(s, 'Signature', '', 'Best,\nKim');
    await s.call('use_snippet', { id: used, paste: false });
    await openSnippets(scheme);
    await until(() => rows(s).count()).toBe(3);
    await rows(s).nth(1).click();
    await until(() => s.page.locator('.snippet-row.on').count()).toBe(1);
    await s.page.mouse.move(0, 0);
    await s.page.waitForTimeout(400);
    await screenshot(s.page, `snippets-${scheme}`);
  });
});
