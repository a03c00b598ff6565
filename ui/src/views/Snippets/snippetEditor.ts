// The snippets view's own logic: the filter, the editor record and its transitions, placeholder
// insertion and the meta line of a row. Nothing here touches the DOM or Preact.
import { relativeTime } from '../../lib/format';
import type { Snippet, SnippetDraft } from '../../lib/types';

/** The placeholders offered in the editor, filled in when a snippet is used. */
export const PLACEHOLDERS: readonly { token: string; tooltip: string }[] = [
  { token: '{date}', tooltip: 'Today’s date' },
  { token: '{time}', tooltip: 'Time' },
  { token: '{weekday}', tooltip: 'Weekday' },
  { token: '{clipboard}', tooltip: 'What’s on the clipboard' },
];

export const EMPTY_RECORD: SnippetDraft = { id: null, name: '', keyword: '', body: '' };

/** The snippets whose name, keyword and body, lower-cased, contain the lower-cased filter. */
export function filterSnippets(snippets: readonly Snippet[], filter: string): Snippet[] {
  const wanted = filter.toLowerCase();
  return snippets.filter((s) => `${s.name} ${s.keyword} ${s.body}`.toLowerCase().includes(wanted));
}

export function recordOf(snippet: Snippet): SnippetDraft {
  return { id: snippet.id, name: snippet.name, keyword: snippet.keyword, body: snippet.body };
}

/**
 * The editor's state. `record` is the snippet chosen or made new (null while none is chosen);
 * `session` counts every choice, so that the answer to a save made before another choice can
 * tell it came too late.
 */
export interface EditorState {
  record: SnippetDraft | null;
  session: number;
}

export const INITIAL_EDITOR: EditorState = { record: null, session: 0 };

/** The snippet being edited: the record, else the first snippet received, else none. */
export function editedSnippet(state: EditorState, snippets: readonly Snippet[] | undefined): SnippetDraft | null {
  if (state.record) return state.record;
  const first = snippets?.[0];
  return first ? recordOf(first) : null;
}

/** A row was clicked: its fields become the record; edits to the former one are dropped. */
export function chooseSnippet(state: EditorState, snippet: Snippet): EditorState {
  return { record: recordOf(snippet), session: state.session + 1 };
}

/** "New": the empty record is edited. */
export function startNew(state: EditorState): EditorState {
  return { record: { ...EMPTY_RECORD }, session: state.session + 1 };
}

/** After a delete: no record, so the first snippet is edited again. */
export function dropRecord(state: EditorState): EditorState {
  return { record: null, session: state.session + 1 };
}

/**
 * One field of the snippet being edited changed. While no record is chosen the first snippet
 * is the one being edited, so the change makes a record of it.
 */
export function editField(
  state: EditorState,
  snippets: readonly Snippet[] | undefined,
  field: 'name' | 'keyword' | 'body',
  value: string,
): EditorState {
  const current = editedSnippet(state, snippets);
  if (!current) return state;
  return { record: { ...current, [field]: value }, session: state.session };
}

/**
 * A save answered with `id`. The record takes the id so that the editor goes on with the saved
 * snippet, unless another snippet was chosen (or New pressed) since the save was sent.
 */
export function takeSavedId(state: EditorState, sent: SnippetDraft, sentSession: number, id: number): EditorState {
  if (state.session !== sentSession) return state;
  return { record: { ...(state.record ?? sent), id }, session: state.session };
}

/** Save's button needs a name that is not only spaces and a body that is not empty. */
export function canSave(record: SnippetDraft): boolean {
  return record.name.trim() !== '' && record.body !== '';
}

/** The toast of a successful save. */
export function savedText(record: SnippetDraft): string {
  return record.id !== null ? 'Snippet saved' : 'Snippet added';
}

/** The body's first line, cut to its first 60 characters. */
export function firstLine(body: string): string {
  return [...body.split(/\r?\n/, 1)[0]].slice(0, 60).join('');
}

/** The meta line of a row: the first line and, once used, how often and when last. */
export function metaLine(snippet: Snippet, now: number): string {
  const head = firstLine(snippet.body);
  if (snippet.uses === 0) return head;
  return `${head} · used ${snippet.uses}× · ${relativeTime(snippet.usedAt, now)}`;
}

/**
 * A placeholder token put in place of the selection from `start` to `end` (the caret when they
 * are equal); gives the new body and the caret just after the token.
 */
export function insertToken(body: string, start: number, end: number, token: string): { body: string; caret: number } {
  const from = Math.max(0, Math.min(start, end, body.length));
  const to = Math.min(Math.max(start, end), body.length);
  return { body: body.slice(0, from) + token + body.slice(to), caret: from + token.length };
}
