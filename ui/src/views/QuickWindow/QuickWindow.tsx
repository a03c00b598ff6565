import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { Icon } from '../../components/Icon/Icon';
import { isToastButton, toastButton } from '../../components/ToastStack/ToastStack';
import { act } from '../../lib/act';
import { api } from '../../lib/api';
import { appInfo } from '../../lib/appInfo';
import { deleteClips } from '../../lib/deleteClips';
import { desktopOf, quickPasteTexts } from '../../lib/desktop';
import { onEvent, type EventName } from '../../lib/events';
import { liveQuery } from '../../lib/liveQuery';
import { pointerMoves } from '../../lib/pointerMoves';
import { applyTheme } from '../../lib/theme';
import { latestOnly } from '../../lib/latestOnly';
import { toasts } from '../../lib/toasts';
import { QuickEntryRow } from './QuickEntryRow';
import { QuickFoot } from './QuickFoot';
import { QuickPreview } from './QuickPreview';
import {
  clipQuery,
  currentIndex,
  moveHighlight,
  quickEntries,
  withoutDeleted,
  type DeletedClip,
  type QuickEntry,
} from './quickEntries';
import { isTyping, quickKeyAction } from './quickKeys';
import { QUICK_TABS, emptyText, searchPlaceholder, stepTab, type QuickTab } from './quickTabs';
import './QuickWindow.css';

const CLIP_EVENTS: readonly EventName[] = ['clips-changed', 'state-changed'];
const SNIPPET_EVENTS: readonly EventName[] = ['snippets-changed', 'state-changed'];
const NO_DEPS: readonly unknown[] = [];

/**
 * The quick-paste window: a search field with three tabs, the entries beside a preview of the
 * current one, and a foot naming the keys. Driven from the keyboard; the page lives as long as
 * the window and "quick-shown" starts it afresh each time the window is shown.
 */
export function QuickWindow() {
  const { value: info } = appInfo();
  const theme = info?.settings.theme;
  // Before the next paint, so no frame is drawn in the old theme.
  useLayoutEffect(() => applyTheme(theme), [theme]);
  // Until the application information arrives, auto-paste counts as on.
  const autoPaste = info?.settings.autoPaste !== false;
  // While the history is locked nothing in it can be pasted: the window says so instead of
  // showing an empty list, and Enter leads to the main window's lock screen.
  const locked = info?.vault === 'locked';
  const enter = info ? quickPasteTexts(desktopOf(info), info.settings.shortcut).enter : 'paste';

  const [search, setSearch] = useState('');
  const [tab, setTab] = useState<QuickTab>('recent');
  const [position, setPosition] = useState(0);

  const query = clipQuery(tab, search);
  // One search at a time: the back end runs commands in turn, so a search for each letter typed
  // would queue up in front of the one that counts.
  const [listClips] = useState(() => latestOnly(api.list));
  const clips = liveQuery(() => listClips(query), CLIP_EVENTS, [JSON.stringify(query)]);
  const snippets = liveQuery(api.snippets, SNIPPET_EVENTS, NO_DEPS);
  const [deleted, setDeleted] = useState<DeletedClip | null>(null);
  const entries = useMemo(
    () => (locked ? [] : quickEntries(tab, search, withoutDeleted(clips.value, deleted), snippets.value)),
    [locked, tab, search, clips.value, deleted, snippets.value],
  );
  const index = currentIndex(entries.length, position);
  const listed = !locked && entries.length > 0;
  const current = index < 0 ? undefined : entries[index];

  const rootRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  // Set by the keys that move the highlight: the highlighted entry is scrolled into view once drawn.
  const revealHighlight = useRef(false);
  // Hovering highlights an entry only when the hand moves the pointer: the window opens under a
  // pointer left anywhere, and the entry that happens to be drawn there is not the one meant.
  const [moves] = useState(pointerMoves);
  const onPointer = (event: MouseEvent) => {
    if (!moves.moved(event)) return;
    const item = (event.target as Element | null)?.closest<HTMLElement>('.quick-item');
    const at = Number(item?.dataset.index);
    if (item && Number.isInteger(at)) setPosition(at);
  };

  // Called directly, as the foot's link does: a failure shows nothing.
  const openMain = () => void api.openMain().catch(() => {});

  /** Puts an entry on the clipboard, pasting it when wanted and auto-paste is not off. */
  const pickEntry = async (entry: QuickEntry | undefined, wantsPaste: boolean, plain = false) => {
    if (!entry) return;
    const paste = wantsPaste && autoPaste;
    if (entry.type === 'clip') await act(api.copy(entry.clip.id, paste, plain));
    else await act(api.useSnippet(entry.snippet.id, paste));
    // When pasting, the back end hides the window itself. Otherwise hide it here, also after a
    // failure, whose toast then still stands when the window is next shown.
    if (!paste) api.hideQuick().catch(() => {});
  };

  /**
   * Deletes the current entry when it is a clip (a snippet stays: snippets are kept in the main
   * window). The highlight keeps its position, now on the entry that took the clip's place,
   * and the toast offers the undo, as in the main window.
   */
  const deleteCurrent = () => {
    if (locked || current?.type !== 'clip') return;
    const { id } = current.clip;
    setDeleted({ id, from: clips.value });
    // Fetched at once rather than on the event, so that no answer from before the deletion
    // stays on show.
    void deleteClips([id]).then(() => clips.reload());
  };

  const onKey = (event: KeyboardEvent) => {
    if (event.isComposing) return;
    if (isToastButton(event.target)) {
      // On the toast's button, Enter and Space press it; F6 and Escape go back to the search
      // field, and every other key goes back there and does what it does there.
      if (event.key === 'Enter' || event.key === ' ') return;
      inputRef.current?.focus();
      if (event.key === 'F6' || event.key === 'Escape') {
        event.preventDefault();
        return;
      }
    }
    const action = quickKeyAction(event, search === '');
    if (!action) {
      if (isTyping(event) && document.activeElement !== inputRef.current) inputRef.current?.focus();
      return;
    }
    event.preventDefault();
    switch (action.type) {
      case 'clear-search':
        setSearch('');
        break;
      case 'hide':
        api.hideQuick().catch(() => {});
        break;
      case 'move':
        // From the latest position, so that keys pressed faster than the page draws all count.
        setPosition((at) => moveHighlight(entries.length, at, action.step) ?? at);
        revealHighlight.current = true;
        break;
      case 'choose':
        if (locked) openMain();
        else void pickEntry(current, action.paste, action.plain);
        break;
      case 'tab':
        setTab((at) => stepTab(at, action.step));
        setPosition(0);
        revealHighlight.current = true;
        break;
      case 'pick':
        void pickEntry(entries[action.index], true);
        break;
      case 'delete':
        deleteCurrent();
        break;
      case 'toast':
        toastButton()?.focus();
        break;
    }
  };
  const onKeyRef = useRef(onKey);
  onKeyRef.current = onKey;

  useEffect(() => {
    const listener = (event: KeyboardEvent) => onKeyRef.current(event);
    document.addEventListener('keydown', listener);
    inputRef.current?.focus();
    const stop = onEvent('quick-shown', () => {
      setSearch('');
      setPosition(0);
      setTab('recent');
      moves.forget();
      if (listRef.current) listRef.current.scrollTop = 0;
      inputRef.current?.focus();
      // The entrance plays each time the window is shown, not only when the page loads.
      for (const animation of rootRef.current?.getAnimations() ?? []) {
        animation.cancel();
        animation.play();
      }
    });
    // The toast's button goes with its toast (pressed, or when its time is over): the focus
    // it held comes back to the search field, so that typing searches and Enter pastes. Looked
    // at once the stack has drawn the change.
    let refocus: ReturnType<typeof setTimeout> | undefined;
    const stopToasts = toasts.subscribe(() => {
      clearTimeout(refocus);
      refocus = setTimeout(() => {
        const focused = document.activeElement;
        if (!focused || focused === document.body) inputRef.current?.focus();
      }, 0);
    });
    return () => {
      document.removeEventListener('keydown', listener);
      stop();
      stopToasts();
      clearTimeout(refocus);
    };
  }, []);

  // A new search or tab starts at its first entry, on show.
  const queryKey = JSON.stringify(query);
  const shownKey = useRef(queryKey);
  useLayoutEffect(() => {
    if (shownKey.current === queryKey) return;
    shownKey.current = queryKey;
    if (listRef.current) listRef.current.scrollTop = 0;
  }, [queryKey]);

  useEffect(() => {
    if (!revealHighlight.current) return;
    revealHighlight.current = false;
    listRef.current?.querySelector('[aria-selected="true"]')?.scrollIntoView({ block: 'nearest' });
  });

  return (
    <div
      ref={rootRef}
      class="quick"
      onMouseDown={(event) => {
        // The focus stays in the search field, so that typing always searches. A press on the
        // list itself (its scroll bar) keeps its default.
        if (event.target !== inputRef.current && event.target !== listRef.current) event.preventDefault();
      }}
    >
      <div class="quick-search">
        <Icon name="search" size={18} />
        <input
          ref={inputRef}
          type="text"
          class="quick-field"
          value={search}
          placeholder={searchPlaceholder(tab)}
          aria-label="Search"
          aria-controls="quick-list"
          aria-activedescendant={index < 0 ? undefined : `quick-entry-${index}`}
          aria-describedby="quick-keys"
          autocomplete="off"
          spellcheck={false}
          onInput={(event) => {
            setSearch(event.currentTarget.value);
            setPosition(0);
          }}
        />
        <div class="quick-tabs" role="tablist">
          {QUICK_TABS.map(({ tab: t, label }) => (
            <button
              key={t}
              type="button"
              class="quick-tab"
              role="tab"
              aria-selected={t === tab}
              aria-controls="quick-list"
              tabIndex={-1}
              onClick={() => setTab(t)}
            >
              {label}
            </button>
          ))}
        </div>
      </div>
      <div class="quick-body">
        {/* A list box only while it has entries: the empty and locked notes are no options. */}
        <div
          ref={listRef}
          id="quick-list"
          class="quick-list"
          role={listed ? 'listbox' : undefined}
          aria-label={listed ? QUICK_TABS.find((t) => t.tab === tab)!.label : undefined}
          onMouseMove={onPointer}
        >
          {locked ? (
            <div class="quick-locked">
              <Icon name="lock-keyhole" size={22} />
              <span class="quick-locked-title">Fennimar is locked</span>
              <button type="button" class="link" onClick={openMain}>
                Unlock in the main window
              </button>
            </div>
          ) : entries.length === 0 ? (
            <div class="quick-empty">{emptyText(tab, search)}</div>
          ) : (
            // Rows are kept by their place in the list, so a new search rewrites the rows on
            // show instead of building new ones: the web engine gives back little of the
            // memory of the rows it takes out of a page, and a search replaces up to 60 of
            // them with each key typed.
            entries.map((entry, i) => (
              <QuickEntryRow
                key={i}
                entry={entry}
                index={i}
                selected={i === index}
                onChoose={(chosen) => void pickEntry(chosen, true)}
              />
            ))
          )}
        </div>
        <QuickPreview entry={current} />
      </div>
      {/* The keys the foot has no room for. */}
      <p id="quick-keys" class="sr-only">
        Shift+Delete deletes the highlighted clip; Ctrl+Z, or F6 and then Enter on Undo, brings it back.
      </p>
      <QuickFoot autoPaste={autoPaste} enter={enter} locked={locked} onOpenMain={openMain} />
    </div>
  );
}
