import { describe, expect, it } from 'vitest';
import type { Snippet } from '../../lib/types';
import {
  canSave,
  chooseSnippet,
  dropRecord,
  editField,
  editedSnippet,
  EMPTY_RECORD,
  filterSnippets,
  firstLine,
  INITIAL_EDITOR,
  insertToken,
  metaLine,
  PLACEHOLDERS,
  savedText,
  startNew,
  takeSavedId,
} from './snippetEditor';

const snippet = (id: number, name: string, keyword: string, body: string, uses = 0, usedAt = 0): Snippet => ({
  id,
  name,
  keyword,
  body,
  uses,
  usedAt,
});

const ADDRESS = snippet(1, 'Office address', ';addr', '12 Lime Street\nLondon');
const THANKS = snippet(2, 'Thanks', ';ty', 'Thanks for {clipboard}');
const SIGN = snippet(3, 'Signature', '', 'Best,\nKim');
const ALL = [ADDRESS, THANKS, SIGN];

describe('filterSnippets', () => {
  it.each([
    ['', [1, 2, 3]],
    ['office', [1]],
    ['OFFICE', [1]],
    [';TY', [2]],
    ['london', [1]],
    ['{clipboard}', [2]],
    // name, a space, keyword, a space, body: the joins are searchable too
    ['address ;addr', [1]],
    ['signature  best', [3]],
    ['street\nlondon', [1]],
    ['nowhere', []],
  ])('%j keeps %j', (filter, ids) => {
    expect(filterSnippets(ALL, filter).map((s) => s.id)).toEqual(ids);
  });
});

describe('the editor record', () => {
  it('edits the first snippet received while none is chosen, whatever the filter', () => {
    expect(editedSnippet(INITIAL_EDITOR, undefined)).toBeNull();
    expect(editedSnippet(INITIAL_EDITOR, [])).toBeNull();
    expect(editedSnippet(INITIAL_EDITOR, ALL)).toEqual({ id: 1, name: 'Office address', keyword: ';addr', body: '12 Lime Street\nLondon' });
  });

  it('makes a record of the first snippet when it is edited while none is chosen', () => {
    const s = editField(INITIAL_EDITOR, ALL, 'name', 'Home address');
    expect(s.record).toEqual({ id: 1, name: 'Home address', keyword: ';addr', body: '12 Lime Street\nLondon' });
    // the list changing under it no longer changes what is edited
    expect(editedSnippet(s, [THANKS])).toEqual(s.record);
    expect(editField(INITIAL_EDITOR, [], 'name', 'x')).toEqual(INITIAL_EDITOR);
  });

  it('drops unsaved edits when a row is chosen', () => {
    let s = editField(INITIAL_EDITOR, ALL, 'body', 'changed');
    s = chooseSnippet(s, THANKS);
    expect(editedSnippet(s, ALL)).toEqual({ id: 2, name: 'Thanks', keyword: ';ty', body: 'Thanks for {clipboard}' });
    s = chooseSnippet(s, ADDRESS);
    expect(editedSnippet(s, ALL)?.body).toBe('12 Lime Street\nLondon');
  });

  it('starts a new snippet from the empty record', () => {
    const s = startNew(chooseSnippet(INITIAL_EDITOR, THANKS));
    expect(editedSnippet(s, ALL)).toEqual(EMPTY_RECORD);
    expect(editedSnippet(s, ALL)).toEqual({ id: null, name: '', keyword: '', body: '' });
  });

  it('gives a saved new snippet its id, so that the next save updates it', () => {
    let s = editField(startNew(INITIAL_EDITOR), ALL, 'name', 'Reply');
    s = editField(s, ALL, 'body', 'Hi');
    const sent = s.record!;
    expect(savedText(sent)).toBe('Snippet added');
    // typed on while the save was under way: the typing stays and gets the id
    s = editField(s, ALL, 'body', 'Hi there');
    s = takeSavedId(s, sent, s.session, 7);
    expect(s.record).toEqual({ id: 7, name: 'Reply', keyword: '', body: 'Hi there' });
    expect(savedText(s.record!)).toBe('Snippet saved');
  });

  it('gives the first snippet, saved without a record, a record of what was sent', () => {
    const sent = editedSnippet(INITIAL_EDITOR, ALL)!;
    expect(takeSavedId(INITIAL_EDITOR, sent, INITIAL_EDITOR.session, 1).record).toEqual(sent);
  });

  it('ignores the id of a save answered after another choice', () => {
    const s = editField(startNew(INITIAL_EDITOR), ALL, 'name', 'Reply');
    const sent = s.record!;
    const sentSession = s.session;
    const later = startNew(s);
    expect(takeSavedId(later, sent, sentSession, 9)).toEqual(later);
    const other = chooseSnippet(s, THANKS);
    expect(takeSavedId(other, sent, sentSession, 9)).toEqual(other);
  });

  it('returns to the first snippet after a delete', () => {
    const s = dropRecord(chooseSnippet(INITIAL_EDITOR, THANKS));
    expect(editedSnippet(s, [ADDRESS, SIGN])?.id).toBe(1);
    expect(editedSnippet(s, [])).toBeNull();
  });
});

describe('canSave', () => {
  it.each([
    ['Name', 'Body', true],
    ['', 'Body', false],
    ['   ', 'Body', false],
    ['Name', '', false],
    // a body of spaces is a body
    ['Name', '  ', true],
  ])('name %j body %j: %s', (name, body, expected) => {
    expect(canSave({ id: null, name, keyword: '', body })).toBe(expected);
  });
});

describe('insertToken', () => {
  it.each([
    // body, selection start, end, token, new body, caret
    ['', 0, 0, '{date}', '{date}', 6],
    ['Hi ', 3, 3, '{clipboard}', 'Hi {clipboard}', 14],
    ['Due DATE.', 4, 8, '{date}', 'Due {date}.', 10],
    ['abc', 0, 3, '{time}', '{time}', 6],
    ['abc', 1, 1, '{weekday}', 'a{weekday}bc', 10],
    // a backwards selection and one past the end are read sensibly
    ['abc', 3, 1, '{date}', 'a{date}', 7],
    ['abc', 9, 9, '{date}', 'abc{date}', 9],
  ])('%j [%i, %i) with %s', (body, start, end, token, newBody, caret) => {
    expect(insertToken(body, start, end, token)).toEqual({ body: newBody, caret });
  });

  it('offers the four placeholders in order', () => {
    expect(PLACEHOLDERS.map((p) => p.token)).toEqual(['{date}', '{time}', '{weekday}', '{clipboard}']);
  });
});

describe('the meta line', () => {
  const NOW = new Date(2026, 5, 10, 12, 0, 0).getTime();
  it.each([
    ['one line', 0, 0, 'one line'],
    ['first\nsecond', 0, 0, 'first'],
    ['first\r\nsecond', 0, 0, 'first'],
    ['x'.repeat(61), 0, 0, 'x'.repeat(60)],
    ['é'.repeat(70), 0, 0, 'é'.repeat(60)],
    ['Hi', 3, NOW - 5 * 60_000, 'Hi · used 3× · 5 min ago'],
    ['Hi', 1, NOW - 10_000, 'Hi · used 1× · just now'],
  ])('%j used %i times', (body, uses, usedAt, expected) => {
    expect(metaLine(snippet(1, 'n', '', body, uses, usedAt), NOW)).toBe(expected);
  });

  it('cuts by characters, not by UTF-16 units', () => {
    expect(firstLine('😀'.repeat(61))).toBe('😀'.repeat(60));
  });
});
