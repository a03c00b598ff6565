import type { ComponentChildren } from 'preact';
import { Icon } from '../../components/Icon/Icon';
import { Shortcut } from '../../components/Shortcut/Shortcut';
import { act } from '../../lib/act';
import { api } from '../../lib/api';
import { countLabel, formatBytes } from '../../lib/format';
import type { AppInfo, Folder, Stats } from '../../lib/types';
import { filterKey, type Filter } from '../History/history';
import { RECORDING_ICON, RECORDING_LABEL, kindCounts, recordingOf, recordingTitle, shownCount } from './sidebar';
import { desktopOf, quickPasteTexts } from '../../lib/desktop';

export type View = 'history' | 'snippets' | 'settings';

interface SidebarProps {
  info: AppInfo;
  stats: Stats | undefined;
  folders: readonly Folder[] | undefined;
  view: View;
  filter: Filter;
  onHistory: (filter: Filter) => void;
  onView: (view: View) => void;
  onNewFolder: () => void;
}

interface NavItemProps {
  icon: ComponentChildren;
  label: string;
  count?: string | null;
  current: boolean;
  onClick: () => void;
}

function NavItem({ icon, label, count, current, onClick }: NavItemProps) {
  return (
    <button
      type="button"
      class={`nav-item${current ? ' on' : ''}`}
      aria-current={current ? 'page' : undefined}
      // The label and the count apart ("Links, 3"): WebKit runs a flex item's words together.
      aria-label={count !== null && count !== undefined ? `${label}, ${count}` : undefined}
      onClick={onClick}
    >
      {icon}
      <span class="nav-text">{label}</span>
      {count !== null && count !== undefined && <span class="nav-count mono">{count}</span>}
    </button>
  );
}

/**
 * The arrow keys, Home and End move among the sidebar's entries and choose the one they reach,
 * as in a desktop program's sidebar; the history view's own arrow keys (its list) never see them.
 */
function moveAmongEntries(event: KeyboardEvent) {
  const keys: Record<string, number> = { ArrowDown: 1, ArrowUp: -1, Home: -Infinity, End: Infinity };
  const step = keys[event.key];
  if (step === undefined || event.ctrlKey || event.altKey || event.metaKey || event.shiftKey) return;
  const sidebar = event.currentTarget as HTMLElement;
  const entries = [...sidebar.querySelectorAll<HTMLButtonElement>('.nav-item')];
  const at = entries.indexOf(document.activeElement as HTMLButtonElement);
  if (at === -1) return;
  event.preventDefault();
  event.stopPropagation();
  const to = Math.max(0, Math.min(entries.length - 1, Number.isFinite(step) ? at + step : step < 0 ? 0 : entries.length - 1));
  if (to === at) return;
  // The view it brings would take the focus for its own field; while arrowing, it stays here.
  const entry = entries[to];
  entry.dataset.holdsFocus = '';
  entry.addEventListener('blur', () => delete entry.dataset.holdsFocus, { once: true });
  entry.focus();
  entry.click();
}

function Brand() {
  return (
    <div class="brand">
      <span class="brand-mark" aria-hidden="true">
        <span class="brand-bar" />
        <span class="brand-line" />
      </span>
      <span class="brand-name">
        Fenn<b>imar</b>
      </span>
    </div>
  );
}

/** The sidebar: wordmark, recording switch, the history's filters, the other views, the foot. */
export function Sidebar({ info, stats, folders, view, filter, onHistory, onView, onNewFolder }: SidebarProps) {
  const recording = recordingOf(info);
  const quick = quickPasteTexts(desktopOf(info), info.settings.shortcut);
  const chosen = view === 'history' ? filterKey(filter) : null;
  const history = (f: Filter, icon: string, label: string, count: number | undefined) => (
    <NavItem
      icon={<Icon name={icon} size={16} />}
      label={label}
      count={shownCount(count)}
      current={chosen === filterKey(f)}
      onClick={() => onHistory(f)}
    />
  );

  return (
    <aside class="sidebar" onKeyDown={moveAmongEntries}>
      <Brand />
      <button
        type="button"
        class={`recording is-${recording}`}
        data-tip={recordingTitle(recording)}
        aria-description={recordingTitle(recording)}
        aria-pressed={recording === 'recording'}
        disabled={recording === 'locked'}
        onClick={() => act(api.setPaused(!info.settings.paused))}
      >
        <span class="recording-dot" aria-hidden="true" />
        <span class="grow">{RECORDING_LABEL[recording]}</span>
        <Icon name={RECORDING_ICON[recording]} size={14} />
      </button>

      <nav class="nav-group" aria-label="History">
        {history('all', 'rotate-ccw-clock', 'All copies', stats?.total)}
        {history('pinned', 'pin', 'Pinned', stats?.pinned)}
        {history('today', 'clock-3', 'Today', stats?.today)}
      </nav>

      <div class="nav-label">
        <h2>Kinds</h2>
      </div>
      {kindCounts(stats?.byKind).map(({ kind, plural, count }) => (
        <NavItem
          key={kind}
          icon={<span class={`kind-dot k-${kind}`} aria-hidden="true" />}
          label={plural}
          count={shownCount(count)}
          current={chosen === filterKey({ kind })}
          onClick={() => onHistory({ kind })}
        />
      ))}

      <div class="nav-label">
        <h2>Folders</h2>
        <button type="button" class="icon-btn tiny" aria-label="New folder" data-tip="New folder" onClick={onNewFolder}>
          <Icon name="folder-plus" size={14} />
        </button>
      </div>
      {folders?.length === 0 && <p class="nav-hint">Group clips you keep coming back to.</p>}
      {folders?.map((folder) => (
        <NavItem
          key={folder.id}
          icon={
            <span class="folder-icon" style={{ color: folder.color }}>
              <Icon name="folder" size={15} />
            </span>
          }
          label={folder.name}
          count={folder.count.toLocaleString()}
          current={chosen === filterKey({ folder: folder.id })}
          onClick={() => onHistory({ folder: folder.id })}
        />
      ))}

      <div class="nav-label">
        <h2>Yours</h2>
      </div>
      <NavItem icon={<Icon name="sparkles" size={16} />} label="Snippets" current={view === 'snippets'} onClick={() => onView('snippets')} />
      <NavItem icon={<Icon name="settings" size={16} />} label="Settings" current={view === 'settings'} onClick={() => onView('settings')} />

      <div class="sidebar-foot">
        <span class="small">{quick.sidebar}</span>
        {quick.shortcut && <Shortcut accel={quick.shortcut} />}
        {stats && (
          <span class="faint foot-counts" data-testid="foot-counts">
            {countLabel(stats.total, 'clip')} · {formatBytes(stats.bytes)}
          </span>
        )}
      </div>
    </aside>
  );
}
