import { useEffect } from 'preact/hooks';
import { Shortcut } from '../../components/Shortcut/Shortcut';
import { act } from '../../lib/act';
import { api } from '../../lib/api';
import { appInfo } from '../../lib/appInfo';
import { applyTheme } from '../../lib/theme';
import './MainWindow.css';

// FIXME: a stand-in until the sidebar, the views and the lock screen are built; it only shows
// that the page reaches the back end and follows its events.
export function MainWindow() {
  const { value: info } = appInfo();
  const theme = info?.settings.theme;
  useEffect(() => applyTheme(theme), [theme]);

  if (!info) return <div class="boot" />;

  const { settings, vault, version } = info;
  const state = vault === 'locked' ? 'Locked · not recording' : settings.paused ? 'Paused' : 'Recording copies';
  return (
    <div class="main-window">
      <div class="stack main-window-card">
        <h1>Fennimar</h1>
        <p class="muted small" data-testid="version">
          Version {version}
        </p>
        <div class="row">
          <span class="recording-state" data-testid="recording">
            {state}
          </span>
          <span class="grow" />
          <button
            type="button"
            class="btn small"
            disabled={vault === 'locked'}
            onClick={() => act(api.setPaused(!settings.paused))}
          >
            {settings.paused ? 'Start recording again' : 'Pause recording'}
          </button>
        </div>
        <div class="row small muted">
          Quick paste from anywhere <Shortcut accel={settings.shortcut} />
        </div>
      </div>
    </div>
  );
}
