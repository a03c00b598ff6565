// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installCopyKey, isCopyKey, selectedText } from './copyKey';

const press = (over: Partial<KeyboardEventInit> & { key: string }) => ({
  code: '',
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...over,
});

describe('the copy key', () => {
  it.each([
    [{ key: 'c', ctrlKey: true }, true],
    [{ key: 'C', ctrlKey: true }, true],
    // Another layout: the key of C by its place.
    [{ key: 'с', code: 'KeyC', ctrlKey: true }, true],
    [{ key: 'c', metaKey: true }, true],
    [{ key: 'Insert', ctrlKey: true }, true],
    [{ key: 'c' }, false],
    [{ key: 'c', ctrlKey: true, shiftKey: true }, false],
    [{ key: 'c', ctrlKey: true, altKey: true }, false],
    [{ key: 'v', ctrlKey: true }, false],
  ])('%j', (over, copies) => {
    expect(isCopyKey(press(over))).toBe(copies);
  });
});

describe('what a copy takes', () => {
  afterEach(() => {
    document.body.innerHTML = '';
    document.getSelection()?.removeAllRanges();
  });

  it('takes the selection of a field, never of a password field', () => {
    document.body.innerHTML = '<input id="a" value="hello world"><input id="p" type="password" value="secret"><textarea id="t">one two</textarea>';
    const a = document.getElementById('a') as HTMLInputElement;
    a.setSelectionRange(6, 11);
    expect(selectedText(a)).toBe('world');
    a.setSelectionRange(3, 3);
    expect(selectedText(a)).toBe('');
    const p = document.getElementById('p') as HTMLInputElement;
    p.select();
    expect(selectedText(p)).toBe('');
    const t = document.getElementById('t') as HTMLTextAreaElement;
    t.setSelectionRange(0, 3);
    expect(selectedText(t)).toBe('one');
  });

  it('takes the page’s selection elsewhere, and nothing when none', () => {
    document.body.innerHTML = '<p id="x">Stored only on this computer</p><button id="b">Copy</button>';
    const b = document.getElementById('b')!;
    expect(selectedText(b)).toBe('');
    const range = document.createRange();
    range.selectNodeContents(document.getElementById('x')!);
    document.getSelection()!.addRange(range);
    expect(selectedText(b)).toBe('Stored only on this computer');
  });

  it('keeps Ctrl+C from WebKit and copies the selected text itself, or nothing', () => {
    const copy = vi.fn();
    installCopyKey(copy);
    document.body.innerHTML = '<input id="a" value="hello world"><div id="row" tabindex="0">a clip</div>';
    const a = document.getElementById('a') as HTMLInputElement;
    a.focus();
    a.setSelectionRange(0, 5);
    const withText = new KeyboardEvent('keydown', { key: 'c', ctrlKey: true, bubbles: true, cancelable: true });
    a.dispatchEvent(withText);
    expect(withText.defaultPrevented).toBe(true);
    expect(copy).toHaveBeenCalledWith('hello');

    copy.mockClear();
    const row = document.getElementById('row')!;
    const nothing = new KeyboardEvent('keydown', { key: 'c', ctrlKey: true, bubbles: true, cancelable: true });
    row.dispatchEvent(nothing);
    expect(nothing.defaultPrevented).toBe(true);
    expect(copy).not.toHaveBeenCalled();

    const typing = new KeyboardEvent('keydown', { key: 'c', bubbles: true, cancelable: true });
    row.dispatchEvent(typing);
    expect(typing.defaultPrevented).toBe(false);
  });
});
