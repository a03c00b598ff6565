import { describe, expect, it } from 'vitest';
import { canMakeFolder, colourName, FOLDER_COLOURS, folderMadeText } from './folderColours';

describe('the new-folder dialog', () => {
  it.each([
    ['Work', true],
    ['  Work  ', true],
    ['', false],
    ['   ', false],
    ['\t', false],
  ])('%j can be made: %s', (name, expected) => {
    expect(canMakeFolder(name)).toBe(expected);
  });

  it.each([
    ['Work', 'Folder “Work” made'],
    ['  Code snippets ', 'Folder “Code snippets” made'],
  ])('toasts %j as %j', (name, text) => {
    expect(folderMadeText(name)).toBe(text);
  });

  it('offers six colours, yellow first', () => {
    expect(FOLDER_COLOURS).toEqual(['#FFE45C', '#73C2FF', '#FF94C8', '#6EF0A8', '#B89CFF', '#FFB25C']);
  });
});

describe('colourName', () => {
  it.each([
    ['#FFE45C', 'Yellow'],
    ['#73c2ff', 'Blue'],
    ['#B89CFF', 'Purple'],
    ['#123456', '#123456'],
  ])('%s is said as %s', (hex, name) => {
    expect(colourName(hex)).toBe(name);
  });

  it('names every offered colour in words', () => {
    for (const hex of FOLDER_COLOURS) expect(colourName(hex)).toMatch(/^[A-Z][a-z]+$/);
  });
});
