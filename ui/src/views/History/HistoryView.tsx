import { useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState } from 'preact/hooks';
import { Icon } from '../../components/Icon/Icon';
import { KeyCap } from '../../components/KeyCap/KeyCap';
import { Shortcut } from '../../components/Shortcut/Shortcut';
import { act } from '../../lib/act';
import { api } from '../../lib/api';
import { clock } from '../../lib/clock';
import { selectedText } from '../../lib/copyKey';
import { firstViewMarked, markFirstView } from '../../lib/firstView';
import { latestOnly } from '../../lib/latestOnly';
import { prefetchedLiveQuery } from '../../lib/liveQuery';
import type { ClipRow, Folder } from '../../lib/types';
import { ClipRowView, clipRowId } from './ClipRow';
import { copyClip } from './copyClip';
import { deleteClips } from '../../lib/deleteClips';
import {
  PAGE_SIZE,
  TIME_RANGES,
  buildQuery,
  countText,
  emptyText,
  firstRowCount,
  rowsThisFrame,
  initialDays,
  matchKey,
  movedSelection,
  rowKeys,
  selectedIndex,
  selectionAfterDelete,
  titleOf,
  type Filter,
  type RowKey,
} from './history';
import { PreviewPane } from './PreviewPane';
import './History.css';

export const LIST_EVENTS = ['clips-changed', 'state-changed'] as const;

/**
 * How the window's first list is drawn: its first rows alone ('first'), then all of them
 * ('rest'), both without the rows' entrance, which is for clips that arrive later ('live').
 */
type ListPhase = 'first' | 'rest' | 'live';

interface HistoryViewProps {
  filter: Filter;
  folders: readonly Folder[] | undefined;
  /** The key that opens quick paste, for the empty state's tip; null where none is bound. */
  shortcut: string | null;
  /** The tip where no key is bound: what to do instead. */
  unboundTip: string;
}

/** A text field or text area, where typed keys are text rather than commands. */
function isTextField(target: EventTarget | null): boolean {
  if (target instanceof HTMLTextAreaElement) return true;
  if (target instanceof HTMLElement && target.isContentEditable) return true;
  if (!(target instanceof HTMLInputElement)) return false;
  return !['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color', 'file', 'image'].includes(target.type);
}

/** The searchable list of clips beside the preview of the selected one, for one filter. */
export function HistoryView({ filter, folders, shortcut, unboundTip }: HistoryViewProps) {
  const [text, setText] = useState('');
  const [days, setDays] = useState(() => initialDays(filter));
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [pageSize, setPageSize] = useState(PAGE_SIZE);
  const now = clock();

  const query = buildQuery(filter, { text, days, pageSize });
  const queryKey = JSON.stringify(query);
  // One search at a time, as in the quick window: the back end runs commands in turn, and the
  // answer for each letter typed over would otherwise be drawn before the one that counts.
  const [listClips] = useState(() => latestOnly(api.list));
  const { value: rows } = prefetchedLiveQuery<ClipRow[]>(queryKey, () => listClips(query), LIST_EVENTS, [queryKey]);
  const list = rows ?? [];
  // Rows arriving for the list on show play their entrance; the rows of another search or time
  // range are the list replaced, drawn at once so that it never stands empty meanwhile.
  const searchKey = JSON.stringify({ ...query, limit: 0 });
  const drawnFor = useRef<{ key: string; ids: ReadonlySet<number> }>({ key: searchKey, ids: new Set() });
  const sameList = drawnFor.current.key === searchKey;
  const arrived = (row: ClipRow) => sameList && !drawnFor.current.ids.has(row.id);
  useLayoutEffect(() => {
    if (rows) drawnFor.current = { key: searchKey, ids: new Set(rows.map((r) => r.id)) };
  }, [rows]);
  // Whether the rows on show answer a search, which keeps them by their place (see below). It
  // changes with the rows, not with the text typed: a key press draws nothing new until its
  // answer arrives, so its query goes out at once.
  const shownFor = useRef({ rows, search: text !== '' });
  if (shownFor.current.rows !== rows) shownFor.current = { rows, search: text !== '' };
  const byPlace = shownFor.current.search;
  const listed = rows !== undefined;
  const [phase, setPhase] = useState<ListPhase>(() => (firstViewMarked() ? 'live' : 'first'));
  useLayoutEffect(() => {
    if (listed) markFirstView();
  }, [listed]);
  useEffect(() => {
    if (!listed || phase === 'live') return;
    if (phase === 'rest') {
      setPhase('live');
      return;
    }
    // The other rows once the frame with the first ones is drawn and sent to the window, and
    // after the task in which the page tells the desktop shell so (a frame later): making them
    // takes longer than a frame, and the window comes on the screen only after that task.
    let timer: ReturnType<typeof setTimeout> | undefined;
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        timer = setTimeout(() => setPhase('rest'), 0);
      });
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [listed, phase]);
  const keysDrawn = useRef<readonly RowKey[]>([]);
  // A new list that would make many rows anew draws the ones in view first (rowsThisFrame).
  const growing = useRef<{ rows: ClipRow[] | undefined; count: number }>({ rows, count: Infinity });
  if (growing.current.rows !== rows) {
    const count = phase === 'live' ? rowsThisFrame(keysDrawn.current.length, list.length, window.innerHeight) : Infinity;
    growing.current = { rows, count };
  }
  const [, drawRest] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    if (growing.current.rows !== rows || growing.current.count >= list.length) return;
    const frame = requestAnimationFrame(() => {
      // A frame of an older list can come after a newer list's first render: it is that one's.
      if (growing.current.rows !== rows) return;
      growing.current = { rows, count: Infinity };
      drawRest(0);
    });
    return () => cancelAnimationFrame(frame);
  }, [rows]);
  const drawn = phase === 'first' ? list.slice(0, firstRowCount(window.innerHeight)) : list.slice(0, growing.current.count);
  const keys = rowKeys(keysDrawn.current, drawn, byPlace ? 'place' : 'id');
  useLayoutEffect(() => {
    keysDrawn.current = keys;
  });
  const index = selectedIndex(list, selectedId);
  const selected: ClipRow | undefined = list[index];

  const select = useCallback((id: number) => setSelectedId(id), []);
  const searchRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const scrollRef = useRef<HTMLDivElement>(null);
  const scrollTo = useRef<number | null>(null);

  // A new search or time range starts at its first row, on show and selected.
  const firstSearch = useRef(true);
  useLayoutEffect(() => {
    if (firstSearch.current) {
      firstSearch.current = false;
      return;
    }
    if (scrollRef.current) scrollRef.current.scrollTop = 0;
  }, [searchKey]);

  // Before the first paint: the rows can come drawn with it (prefetched), and a key pressed as soon
  // as they show must find the field focused and the key table listening. Unless the sidebar's
  // arrow keys brought the view, and the focus stays on their entry.
  useLayoutEffect(() => {
    if (!document.activeElement?.closest('[data-holds-focus]')) searchRef.current?.focus();
  }, []);

  // Brings a row chosen by the keyboard into view, moving the list as little as needed.
  useEffect(() => {
    if (scrollTo.current === null) return;
    const row = listRef.current?.querySelector(`[data-clip-id="${scrollTo.current}"]`);
    scrollTo.current = null;
    row?.scrollIntoView({ block: 'nearest' });
  });

  // The key table works on what is on show when the key is pressed.
  const current = useRef({ list, index, text });
  current.current = { list, index, text };

  useLayoutEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (document.querySelector('[role="dialog"]')) return;
      const { list, index, text } = current.current;
      const search = searchRef.current;
      const action = matchKey(e, {
        inField: isTextField(e.target),
        inSearch: e.target === search,
        hasSelection: index >= 0,
        onButton: e.target instanceof Element && e.target.closest('button, a[href]') !== null,
        textSelected: selectedText(e.target) !== '',
      });
      if (!action) return;
      switch (action.type) {
        case 'focus-search':
          e.preventDefault();
          search?.focus();
          search?.select();
          return;
        case 'escape':
          if (text !== '') {
            setText('');
            setSelectedId(null);
          } else {
            // Out of the field onto the list, where the focus still shows.
            listRef.current?.focus();
          }
          return;
        case 'move': {
          e.preventDefault();
          const id = movedSelection(list, list[index]?.id ?? null, action.delta);
          if (id === null) return;
          scrollTo.current = id;
          setSelectedId(id);
          return;
        }
        case 'copy-nth':
          e.preventDefault();
          if (list[action.index]) copyClip(list[action.index]);
          return;
        case 'copy-selected':
          e.preventDefault();
          copyClip(list[index], action.plain);
          return;
        case 'toggle-pin': {
          e.preventDefault();
          const row = list[index];
          act(api.pin([row.id], !row.pinned), row.pinned ? 'Unpinned' : 'Pinned');
          return;
        }
        case 'delete': {
          e.preventDefault();
          const row = list[index];
          const next = selectionAfterDelete(list, index);
          scrollTo.current = next;
          setSelectedId(next);
          void deleteClips([row.id]);
          return;
        }
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const empty = useMemo(() => emptyText(filter, text), [filter, text]);
  const full = rows !== undefined && rows.length >= pageSize;

  return (
    <div class="history">
      <section class="list-col">
        <header class="list-head">
          <div class="title-row">
            <h1>{titleOf(filter, folders)}</h1>
            <span class="list-count" data-testid="clip-count">
              {rows ? countText(rows.length, pageSize) : ''}
            </span>
          </div>
          <div class="search">
            <Icon name="search" size={17} />
            <input
              ref={searchRef}
              class="search-field"
              type="text"
              value={text}
              placeholder="Search everything you’ve copied…"
              aria-label="Search"
              aria-controls={drawn.length > 0 ? 'clips' : undefined}
              aria-activedescendant={selected ? clipRowId(selected.id) : undefined}
              aria-keyshortcuts="/ Control+F"
              data-focus-home
              spellcheck={false}
              autocomplete="off"
              onInput={(e) => {
                setText(e.currentTarget.value);
                setSelectedId(null);
              }}
            />
            {text !== '' ? (
              <button
                type="button"
                class="icon-btn tiny"
                aria-label="Clear search"
                data-tip="Clear search"
                onClick={() => {
                  setText('');
                  setSelectedId(null);
                  searchRef.current?.focus();
                }}
              >
                <Icon name="x" size={14} />
              </button>
            ) : (
              <KeyCap>/</KeyCap>
            )}
          </div>
          <div class="since" role="group" aria-label="When">
            {TIME_RANGES.map((range) => (
              <button
                key={range.label}
                type="button"
                class={`since-chip${range.days === days ? ' on' : ''}`}
                aria-pressed={range.days === days}
                onClick={() => {
                  setDays(range.days);
                  setSelectedId(null);
                }}
              >
                {range.label}
              </button>
            ))}
          </div>
        </header>
        <div class="clips" ref={scrollRef}>
          {/* The list box holds only the rows: the empty state and "Show more" stand beside it. */}
          {drawn.length > 0 && (
            <div
              id="clips"
              class="clip-rows"
              role="listbox"
              aria-label="Clips"
              tabIndex={0}
              aria-activedescendant={selected && drawn.includes(selected) ? clipRowId(selected.id) : undefined}
              ref={listRef}
            >
              {drawn.map((row, n) => (
                <ClipRowView
                  // While searching, rows are kept by their place and each key typed rewrites them:
                  // the web engine gives back little of the memory of the rows it takes out of a
                  // page, and a search can replace all 200 with each key (see rowKeys).
                  key={keys[n]}
                  row={row}
                  n={n}
                  still={phase !== 'live' || !arrived(row)}
                  now={now}
                  selected={n === index}
                  folders={folders}
                  onSelect={select}
                />
              ))}
            </div>
          )}
          {rows !== undefined && rows.length === 0 && (
            <div class="empty">
              <span class="hl big">{empty.headline}</span>
              <p class="muted">{empty.text}</p>
              {empty.tip && (
                <p class="faint small empty-tip">
                  {shortcut ? (
                    <>
                      Tip: press <Shortcut accel={shortcut} /> anywhere for quick paste.
                    </>
                  ) : (
                    unboundTip
                  )}
                </p>
              )}
            </div>
          )}
          {full && (
            <div class="more">
              <button type="button" class="btn ghost" onClick={() => setPageSize((size) => size + PAGE_SIZE)}>
                Show more
              </button>
            </div>
          )}
        </div>
      </section>
      <aside class="preview-col">
        {selected ? (
          <PreviewPane key={selected.id} row={selected} folders={folders} now={now} />
        ) : (
          <p class="preview-none faint">Copy something and it shows up here.</p>
        )}
      </aside>
    </div>
  );
}
