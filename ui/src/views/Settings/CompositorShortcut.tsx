import { CopyLine } from './CopyLine';
import { swayBinding } from './settingsModel';

interface CompositorShortcutProps {
  shortcut: string;
}

/**
 * Where the desktop keeps global shortcuts to itself (Wayland), Fennimar can't record one: the
 * user binds a key to "fennimar --quick" in the desktop's own settings, and sway users get the
 * line for their config.
 */
export function CompositorShortcut({ shortcut }: CompositorShortcutProps) {
  return (
    <div class="setting column" aria-label="Shortcut">
      <div class="setting-text">
        <span class="setting-label">Shortcut</span>
        <span class="setting-detail">
          Your desktop keeps global shortcuts to itself. To open quick paste from any app, bind a key to the
          command <code>fennimar --quick</code> in your desktop’s keyboard settings. In sway, add this line to its
          config:
        </span>
      </div>
      <CopyLine text={swayBinding(shortcut)} what="the sway line" />
    </div>
  );
}
