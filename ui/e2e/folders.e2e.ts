// The new-folder dialog behind the sidebar's "New folder" button, against the real back end.
import { describe, expect, it } from 'vitest';
import { screenshot } from './browser';
import { useViewsSession, until, type ViewsSession } from './views-helpers';

const session = useViewsSession();

interface SavedFolder {
  id: number;
  name: string;
  color: string;
}

async function openDialog(): Promise<ViewsSession> {
  const s = session();
  await s.open();
  await s.page.getByRole('button', { name: 'New folder' }).click();
  await s.page.getByRole('dialog', { name: 'New folder' }).waitFor();
  return s;
}

const dialog = (s: ViewsSession) => s.page.getByRole('dialog', { name: 'New folder' });
const nameField = (s: ViewsSession) => dialog(s).getByRole('textbox', { name: 'Folder name' });
const make = (s: ViewsSession) => dialog(s).getByRole('button', { name: 'Make folder' });

describe('the new-folder dialog', () => {
  it('makes a folder with the trimmed name and the chosen colour, then closes', async () => {
    const s = await openDialog();
    await until(() => s.page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Folder name');
    await expect.poll(() => nameField(s).getAttribute('placeholder')).toBe('Work, Addresses, Code…');
    const swatches = dialog(s).locator('.swatch');
    await expect.poll(() => swatches.evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')))).toEqual([
      'Yellow',
      'Blue',
      'Pink',
      'Green',
      'Purple',
      'Orange',
    ]);
    await expect.poll(() => dialog(s).locator('.swatch.on').getAttribute('aria-label')).toBe('Yellow');
    await dialog(s).getByRole('button', { name: 'Purple' }).click();
    await until(() => dialog(s).locator('.swatch.on').getAttribute('aria-label')).toBe('Purple');
    await nameField(s).fill('  Work  ');
    await screenshot(s.page, 'new-folder');
    await make(s).click();
    await s.toast('Folder “Work” made');
    await until(() => dialog(s).count()).toBe(0);
    await expect.poll(() => s.call<SavedFolder[]>('folders')).toMatchObject([{ name: 'Work', color: '#B89CFF' }]);
    // the sidebar shows it through "clips-changed"
    await s.page.locator('.sidebar').getByRole('button', { name: /^Work/ }).waitFor();
  });

  it('takes at most 60 characters', async () => {
    const s = await openDialog();
    await nameField(s).focus();
    await s.page.keyboard.type('x'.repeat(61));
    await until(() => nameField(s).inputValue()).toBe('x'.repeat(60));
  });

  it('keeps "Make folder" off for blank names, while Enter sends them for the back end to refuse', async () => {
    const s = await openDialog();
    await expect.poll(() => make(s).isDisabled()).toBe(true);
    await nameField(s).fill('   ');
    await expect.poll(() => make(s).isDisabled()).toBe(true);
    await nameField(s).press('Enter');
    await until(() => s.page.locator('.toast.error').count()).toBe(1);
    await expect.poll(() => dialog(s).isVisible()).toBe(true);
    await nameField(s).fill('');
    await nameField(s).press('Enter');
    await until(() => s.page.locator('.toast.error').count()).toBe(2);
    await expect.poll(() => dialog(s).isVisible()).toBe(true);
    await expect.poll(() => s.call('folders')).toEqual([]);
  });

  it('stays open with the name when the back end refuses a double, and Enter saves without copying a clip', async () => {
    const s = session();
    await s.call('save_folder', { id: null, name: 'Work', color: '#FFE45C' });
    // a clip selected in the history behind the dialog, which Enter must not copy
    await s.call('harness.capture', { text: 'selected clip' });
    await s.open();
    await s.page.getByText('selected clip').first().waitFor();
    await s.page.getByRole('button', { name: 'New folder' }).click();
    await nameField(s).fill('work');
    await nameField(s).press('Enter');
    await until(() => s.page.locator('.toast.error').allTextContents()).toEqual(["There's already a folder with that name"]);
    await expect.poll(() => nameField(s).inputValue()).toBe('work');
    await nameField(s).fill('Home');
    await nameField(s).press('Enter');
    await s.toast('Folder “Home” made');
    await until(() => dialog(s).count()).toBe(0);
    expect(s.bridge.commands).not.toContain('copy_clip');
    await expect.poll(() => s.toasts()).not.toContain('Copied');
  });

  it('closes on Cancel and on Escape without making anything, and opens empty again', async () => {
    const s = await openDialog();
    await nameField(s).fill('Draft');
    await dialog(s).getByRole('button', { name: 'Cancel' }).click();
    await until(() => dialog(s).count()).toBe(0);
    await s.page.getByRole('button', { name: 'New folder' }).click();
    await until(() => nameField(s).inputValue()).toBe('');
    await nameField(s).press('Escape');
    await until(() => dialog(s).count()).toBe(0);
    await expect.poll(() => s.call('folders')).toEqual([]);
  });
});
