import { useEffect } from 'preact/hooks';
import { Shortcut } from '../../components/Shortcut/Shortcut';
import { appInfo } from '../../lib/appInfo';
import { applyTheme } from '../../lib/theme';
import './QuickWindow.css';

// FIXME: a stand-in until the quick-paste window is built. It draws at once and reads missing
// application information as absent.
export function QuickWindow() {
  const { value: info } = appInfo();
  const theme = info?.settings.theme;
  useEffect(() => applyTheme(theme), [theme]);

  return (
    <div class="quick-window stack">
      <h1>Quick paste</h1>
      <p class="muted small">
        {info ? (
          <>
            Opened with <Shortcut accel={info.settings.shortcut} />
          </>
        ) : (
          'Waiting for Fennimar…'
        )}
      </p>
    </div>
  );
}
