import { useEffect, useId, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { Icon } from '../../components/Icon/Icon';
import { KeyCap } from '../../components/KeyCap/KeyCap';
import { KindChip } from '../../components/KindChip/KindChip';
import { act } from '../../lib/act';
import { api } from '../../lib/api';
import { clock } from '../../lib/clock';
import { liveQuery } from '../../lib/liveQuery';
import { styleAttribute } from '../../lib/styleAttribute';
import type { Snippet, SnippetDraft } from '../../lib/types';
import {
  canSave,
  chooseSnippet,
  dropRecord,
  editField,
  editedSnippet,
  filterSnippets,
  INITIAL_EDITOR,
  insertToken,
  metaLine,
  PLACEHOLDERS,
  savedText,
  startNew,
  takeSavedId,
  type EditorState,
} from './snippetEditor';
import './SnippetsView.css';

const EVENTS = ['snippets-changed', 'state-changed'] as const;
const NO_DEPS: readonly unknown[] = [];

/** The saved snippets beside the editor of one of them. Unsaved edits end with the view. */
export function SnippetsView() {
  const { value: snippets } = liveQuery(api.snippets, EVENTS, NO_DEPS);
  const [editor, setEditorState] = useState<EditorState>(INITIAL_EDITOR);
  const [filter, setFilter] = useState('');
  const now = clock();

  // Saves answer later: they read and change the latest state, not the one they started from.
  const editorRef = useRef(editor);
  const setEditor = (next: EditorState | ((s: EditorState) => EditorState)) => {
    editorRef.current = typeof next === 'function' ? next(editorRef.current) : next;
    setEditorState(editorRef.current);
  };
  const snippetsRef = useRef(snippets);
  snippetsRef.current = snippets;

  const edited = editedSnippet(editor, snippets);
  const shown = snippets ? filterSnippets(snippets, filter) : [];

  const save = async () => {
    const sent = editedSnippet(editorRef.current, snippetsRef.current);
    if (!sent) return;
    const session = editorRef.current.session;
    const id = await act(api.saveSnippet(sent), savedText(sent));
    if (typeof id === 'number') setEditor((s) => takeSavedId(s, sent, session, id));
  };
  const saveRef = useRef(save);
  saveRef.current = save;

  // Ctrl+S (or the Super key with S) saves from anywhere in the window while the editor shows,
  // without the button's conditions: the back end's refusal is the answer to a bad record.
  const editorColumn = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.altKey || e.code !== 'KeyS') return;
      e.preventDefault();
      const form = editorColumn.current?.querySelector('.editor');
      if (form && (form as HTMLElement).offsetParent !== null) void saveRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div class="snippets">
      <section class="snippets-list-col">
        <header class="snippets-head">
          <div class="row">
            <h1 class="grow">Snippets</h1>
            <button type="button" class="btn primary small" onClick={() => setEditor(startNew)}>
              <Icon name="plus" size={14} />
              New
            </button>
          </div>
          <p class="small muted snippets-about">
            Text you paste again and again: addresses, replies, signatures. They never expire, and quick paste finds them
            by name or keyword.
          </p>
          <label class="snippets-search">
            <input
              type="text"
              placeholder="Find a snippet…"
              aria-label="Find a snippet"
              value={filter}
              onInput={(e) => setFilter(e.currentTarget.value)}
            />
          </label>
        </header>
        {snippets && snippets.length === 0 ? (
          <div class="snippets-empty">
            <span class="hl big">No snippets yet</span>
            <p class="muted">Make one here, or save any clip as a snippet from its preview.</p>
          </div>
        ) : (
          <div class="snippets-rows" role="listbox" aria-label="Snippets">
            {shown.map((s, n) => (
              <SnippetRow
                key={s.id}
                snippet={s}
                n={n}
                now={now}
                on={edited?.id === s.id}
                onChoose={() => setEditor((state) => chooseSnippet(state, s))}
              />
            ))}
          </div>
        )}
      </section>
      <section class="snippets-editor-col" aria-label="Snippet" ref={editorColumn}>
        {edited ? (
          <SnippetEditor
            record={edited}
            onEdit={(field, value) => setEditor((s) => editField(s, snippetsRef.current, field, value))}
            onSave={() => void save()}
            onCopy={(id) => void act(api.useSnippet(id, false), 'Copied, with placeholders filled in')}
            onDelete={async (id) => {
              await act(api.deleteSnippet(id), 'Snippet deleted');
              setEditor(dropRecord);
            }}
          />
        ) : (
          <p class="snippets-none faint">Pick a snippet, or make a new one.</p>
        )}
      </section>
    </div>
  );
}

interface RowProps {
  snippet: Snippet;
  n: number;
  now: number;
  on: boolean;
  onChoose: () => void;
}

function SnippetRow({ snippet, n, now, on, onChoose }: RowProps) {
  return (
    <div
      class={`snippet-row${on ? ' on' : ''}`}
      role="option"
      aria-selected={on}
      tabIndex={0}
      ref={styleAttribute({ animationDelay: `${Math.min(n, 12) * 18}ms` })}
      onClick={onChoose}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          onChoose();
        }
      }}
    >
      <KindChip kind="snippet" size={29} />
      <div class="snippet-row-body">
        <div class="snippet-title">
          <b>{snippet.name}</b>
          {snippet.keyword !== '' && <span class="keyword">{snippet.keyword}</span>}
        </div>
        <div class="snippet-meta">{metaLine(snippet, now)}</div>
      </div>
    </div>
  );
}

type Field = 'name' | 'keyword' | 'body';

interface EditorProps {
  record: SnippetDraft;
  onEdit: (field: Field, value: string) => void;
  onSave: () => void;
  onCopy: (id: number) => void;
  onDelete: (id: number) => void;
}

function SnippetEditor({ record, onEdit, onSave, onCopy, onDelete }: EditorProps) {
  const body = useRef<HTMLTextAreaElement>(null);
  // Where the caret goes once an inserted placeholder is on screen.
  const caretAfterInsert = useRef<number | null>(null);

  useLayoutEffect(() => {
    const caret = caretAfterInsert.current;
    const field = body.current;
    if (caret === null || !field) return;
    caretAfterInsert.current = null;
    field.focus();
    field.setSelectionRange(caret, caret);
  });

  const insert = (token: string) => {
    const field = body.current;
    const start = field?.selectionStart ?? record.body.length;
    const end = field?.selectionEnd ?? start;
    const next = insertToken(record.body, start, end, token);
    caretAfterInsert.current = next.caret;
    onEdit('body', next.body);
  };

  const ids = useId();

  return (
    <div class="editor">
      <label class="field">
        <span class="field-label" id={`${ids}-name`}>Name</span>
        <input
          class="input"
          type="text"
          placeholder="Office address"
          aria-labelledby={`${ids}-name`}
          value={record.name}
          onInput={(e) => onEdit('name', e.currentTarget.value)}
        />
      </label>
      <label class="field">
        <span class="field-label" id={`${ids}-keyword`}>Keyword (optional)</span>
        <input
          class="input mono"
          type="text"
          placeholder=";addr"
          aria-labelledby={`${ids}-keyword`}
          value={record.keyword}
          onInput={(e) => onEdit('keyword', e.currentTarget.value)}
        />
      </label>
      <label class="field field-body">
        <span class="field-label" id={`${ids}-body`}>Text</span>
        <textarea
          ref={body}
          class="input mono"
          placeholder={'Hi {clipboard},\n\nThanks for…'}
          aria-labelledby={`${ids}-body`}
          value={record.body}
          onInput={(e) => onEdit('body', e.currentTarget.value)}
        />
      </label>
      <div class="row wrap placeholders" role="group" aria-label="Placeholders">
        {PLACEHOLDERS.map((p) => (
          <button key={p.token} type="button" class="chip" data-tip={p.tooltip} aria-description={p.tooltip} onClick={() => insert(p.token)}>
            {p.token}
          </button>
        ))}
      </div>
      <div class="row">
        <button type="button" class="btn primary" disabled={!canSave(record)} aria-keyshortcuts="Control+S" onClick={onSave}>
          Save
          <KeyCap hint>Ctrl S</KeyCap>
        </button>
        {record.id !== null && (
          <>
            <button type="button" class="btn" onClick={() => onCopy(record.id!)}>
              <Icon name="copy" size={15} />
              Copy
            </button>
            <span class="grow" />
            <button
              type="button"
              class="btn icon danger"
              aria-label="Delete snippet"
              data-tip="Delete snippet"
              onClick={() => onDelete(record.id!)}
            >
              <Icon name="trash" size={15} />
            </button>
          </>
        )}
      </div>
    </div>
  );
}
