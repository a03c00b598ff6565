import { act } from '../../lib/act';
import { api } from '../../lib/api';

/** Quitting without the tray: a desktop may show no tray icon at all. */
export function QuitRow() {
  return (
    <div class="setting">
      <div class="setting-text">
        <span class="setting-label">Quit Fennimar</span>
        <span class="setting-detail">Nothing you copy is saved until you start Fennimar again.</span>
      </div>
      <button type="button" class="btn" onClick={() => void act(api.quit())}>
        Quit
      </button>
    </div>
  );
}
