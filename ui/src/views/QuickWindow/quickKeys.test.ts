import { describe, expect, it } from 'vitest';
import { isTyping, quickKeyAction, type QuickKey } from './quickKeys';

describe('quickKeyAction', () => {
  it.each<[string, QuickKey, boolean, ReturnType<typeof quickKeyAction>]>([
    ['Escape with a search text', { key: 'Escape' }, false, { type: 'clear-search' }],
    ['Escape with no search text', { key: 'Escape' }, true, { type: 'hide' }],
    ['Down', { key: 'ArrowDown' }, true, { type: 'move', step: 1 }],
    ['Up', { key: 'ArrowUp' }, false, { type: 'move', step: -1 }],
    ['Enter', { key: 'Enter' }, true, { type: 'choose', paste: true, plain: false }],
    ['Shift+Enter', { key: 'Enter', shiftKey: true }, true, { type: 'choose', paste: false, plain: false }],
    ['Alt+Enter', { key: 'Enter', altKey: true }, true, { type: 'choose', paste: true, plain: true }],
    ['Tab', { key: 'Tab' }, true, { type: 'tab', step: 1 }],
    ['Shift+Tab', { key: 'Tab', shiftKey: true }, false, { type: 'tab', step: -1 }],
    ['Shift+Tab from WebKitGTK on X11', { key: 'Unidentified', code: 'Tab', shiftKey: true }, false, { type: 'tab', step: -1 }],
    ['Ctrl+1', { key: '1', code: 'Digit1', ctrlKey: true }, true, { type: 'pick', index: 0 }],
    ['Alt+2', { key: '2', code: 'Digit2', altKey: true }, true, { type: 'pick', index: 1 }],
    ['Super+9', { key: '9', code: 'Digit9', metaKey: true }, true, { type: 'pick', index: 8 }],
    // The place on the keyboard counts, not the character (Ctrl+Shift+1 types "!").
    ['Ctrl+Shift+3', { key: '#', code: 'Digit3', ctrlKey: true, shiftKey: true }, true, { type: 'pick', index: 2 }],
    ['Alt+1 on a layout whose digit row types other characters', { key: '&', code: 'Digit1', altKey: true }, true, { type: 'pick', index: 0 }],
    ['Ctrl+0', { key: '0', code: 'Digit0', ctrlKey: true }, true, null],
    ['a plain digit is typing', { key: '1', code: 'Digit1' }, true, null],
    ['a letter is typing', { key: 'a', code: 'KeyA' }, false, null],
    ['Ctrl+A is left to the field', { key: 'a', code: 'KeyA', ctrlKey: true }, false, null],
    ['Backspace is left to the field', { key: 'Backspace', code: 'Backspace' }, false, null],
    ['Delete is left to the field', { key: 'Delete', code: 'Delete' }, false, null],
    ['Shift+Backspace is left to the field', { key: 'Backspace', code: 'Backspace', shiftKey: true }, false, null],
    ['Shift+Delete', { key: 'Delete', code: 'Delete', shiftKey: true }, true, { type: 'delete' }],
    ['Ctrl+Delete (a word deleted in the field) is left to the field', { key: 'Delete', code: 'Delete', ctrlKey: true }, false, null],
    ['Ctrl+Shift+Delete is left alone', { key: 'Delete', code: 'Delete', ctrlKey: true, shiftKey: true }, false, null],
    ['F6', { key: 'F6', code: 'F6' }, true, { type: 'toast' }],
  ])('%s', (_, event, searchEmpty, expected) => {
    expect(quickKeyAction(event, searchEmpty)).toEqual(expected);
  });
});

describe('isTyping', () => {
  it.each<[QuickKey, boolean]>([
    [{ key: 'a' }, true],
    [{ key: 'A', shiftKey: true }, true],
    [{ key: ';' }, true],
    [{ key: ' ' }, true],
    [{ key: 'é' }, true],
    [{ key: 'a', ctrlKey: true }, false],
    [{ key: 'a', altKey: true }, false],
    [{ key: 'a', metaKey: true }, false],
    [{ key: 'Backspace' }, false],
    [{ key: 'Shift' }, false],
  ])('%j: %s', (event, expected) => {
    expect(isTyping(event)).toBe(expected);
  });
});
