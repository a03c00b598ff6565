import { useEffect, useLayoutEffect, useState } from 'preact/hooks';
import { api } from '../../lib/api';
import { appInfo } from '../../lib/appInfo';
import { prefetchedLiveQuery } from '../../lib/liveQuery';
import { prefetch } from '../../lib/prefetch';
import { applyTheme } from '../../lib/theme';
import type { Folder, Stats } from '../../lib/types';
import { HistoryView } from '../History/HistoryView';
import { filterKey, type Filter } from '../History/history';
import { LockScreen } from '../LockScreen/LockScreen';
import { NewFolderDialog } from '../NewFolder/NewFolderDialog';
import { SettingsView } from '../Settings/SettingsView';
import { SnippetsView } from '../Snippets/SnippetsView';
import { placeFromHash, placeToHash, type Place } from './place';
import { Sidebar } from './Sidebar';
import './MainWindow.css';
import { desktopOf, quickPasteTexts } from '../../lib/desktop';

const NO_DEPS: readonly unknown[] = [];
const CLIP_EVENTS = ['clips-changed'] as const;
const STATS = 'stats';
const FOLDERS = 'folders';

/** Asks for what the sidebar shows before the window is made. */
export function prefetchSidebar(): void {
  prefetch(STATS, api.stats, CLIP_EVENTS);
  prefetch(FOLDERS, api.folders, CLIP_EVENTS);
}

/** The main window: the sidebar beside the chosen view, or the lock screen while locked. */
export function MainWindow() {
  const { value: info } = appInfo();
  const theme = info?.settings.theme;
  // Before the next paint, so no frame is drawn in the old theme.
  useLayoutEffect(() => applyTheme(theme), [theme]);

  const { value: stats } = prefetchedLiveQuery<Stats>(STATS, api.stats, CLIP_EVENTS, NO_DEPS);
  const { value: folders } = prefetchedLiveQuery<Folder[]>(FOLDERS, api.folders, CLIP_EVENTS, NO_DEPS);
  // Kept in the page's address, so that a reload of the hidden page comes back to it.
  const [place, setPlace] = useState<Place>(() => placeFromHash(location.hash));
  const { view, filter } = place;
  const kept = placeToHash(place);
  useEffect(() => {
    history.replaceState(history.state, '', kept || location.pathname + location.search);
  }, [kept]);
  const [newFolder, setNewFolder] = useState(false);

  if (!info) return <div class="boot" />;

  let main;
  if (info.vault === 'locked') main = <LockScreen />;
  else if (view === 'snippets') main = <SnippetsView />;
  else if (view === 'settings') main = <SettingsView />;
  else {
    const quick = quickPasteTexts(desktopOf(info), info.settings.shortcut);
    main = (
      <HistoryView
        key={filterKey(filter)}
        filter={filter}
        folders={folders}
        shortcut={quick.shortcut}
        unboundTip={quick.unboundTip}
      />
    );
  }

  return (
    <div class="main-window">
      <Sidebar
        info={info}
        stats={stats}
        folders={folders}
        view={view}
        filter={filter}
        onHistory={(chosen: Filter) => setPlace({ view: 'history', filter: chosen })}
        onView={(chosen) => setPlace((was) => ({ ...was, view: chosen }))}
        onNewFolder={() => setNewFolder(true)}
      />
      <main class="main">{main}</main>
      <NewFolderDialog open={newFolder} onClose={() => setNewFolder(false)} />
    </div>
  );
}
