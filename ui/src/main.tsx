import { render } from 'preact';
import { App } from './App';
import { api } from './lib/api';
import { keepFocusVisible, keepTabWithin } from './lib/focus';
import { prefetchAppInfo } from './lib/appInfo';
import { installCopyKey } from './lib/copyKey';
import { prefetch } from './lib/prefetch';
import { isQuick } from './lib/window';
import { LIST_EVENTS } from './views/History/HistoryView';
import { PAGE_SIZE, buildQuery, initialDays } from './views/History/history';
import { prefetchSidebar } from './views/MainWindow/MainWindow';
import './styles/index.css';

// The start-up trace's step: the page's modules have run.
performance.mark('script start');

// The fonts load while the first view's data is on its way, not once its text is laid out.
for (const family of ['Geist Variable', 'Geist Mono Variable']) {
  document.fonts.load(`1em "${family}"`).catch(() => {});
}

document.body.classList.toggle('is-quick', isQuick);
installCopyKey();
if (!isQuick) {
  // The main window opens on the whole history. Everything its first view shows is asked for
  // now, all at once, rather than by each view once it is made (a frame after the one before
  // it); each view starts with its answer when it has arrived by then. The list first, the
  // longest to answer: it is then in when the application information makes the views.
  const first = buildQuery('all', { text: '', days: initialDays('all'), pageSize: PAGE_SIZE });
  prefetch(JSON.stringify(first), () => api.list(first), LIST_EVENTS);
  prefetchAppInfo();
  prefetchSidebar();
}
const root = document.getElementById('root')!;
keepFocusVisible(root);
if (!isQuick) {
  // Tab goes round the window's controls, without a stop outside the page (the web view's own
  // frame) that shows no focus; an open dialog keeps Tab within itself.
  document.addEventListener('keydown', (event) => {
    if (!document.querySelector('[role="dialog"]')) keepTabWithin(root, event);
  });
}
render(<App quick={isQuick} />, root);
