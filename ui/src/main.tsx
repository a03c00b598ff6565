import { render } from 'preact';
import { App } from './App';
import { api } from './lib/api';
import { prefetch } from './lib/prefetch';
import { isQuick } from './lib/window';
import { LIST_EVENTS } from './views/History/HistoryView';
import { PAGE_SIZE, buildQuery, initialDays } from './views/History/history';
import './styles/index.css';

// The main window opens on the whole history: its list is asked for now, beside the application
// information that the window waits for before it draws anything.
if (!isQuick) {
  const first = buildQuery('all', { text: '', days: initialDays('all'), pageSize: PAGE_SIZE });
  prefetch(JSON.stringify(first), () => api.list(first), LIST_EVENTS);
}
document.body.classList.toggle('is-quick', isQuick);
render(<App quick={isQuick} />, document.getElementById('root')!);
