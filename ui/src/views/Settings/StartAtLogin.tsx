import { ToggleRow } from '../../components/ToggleRow/ToggleRow';
import { CopyLine } from './CopyLine';
import { startAtLoginDetail, startAtLoginLabel, SWAY_START_LINE } from './settingsModel';

interface StartAtLoginProps {
  platform: string;
  /** Whether the session starts apps from autostart entries (false in sway). */
  autostart: boolean | undefined;
  checked: boolean;
  onChange: (on: boolean) => void;
}

/**
 * The start-at-login switch, or, where the session reads no autostart entries, the line that
 * starts Fennimar from its config: a switch there would promise what it can't do.
 */
export function StartAtLogin({ platform, autostart, checked, onChange }: StartAtLoginProps) {
  if (autostart !== false) {
    return (
      <ToggleRow label={startAtLoginLabel(platform)} detail={startAtLoginDetail(autostart)} checked={checked} onChange={onChange} />
    );
  }
  return (
    <div class="setting column" aria-label={startAtLoginLabel(platform)}>
      <div class="setting-text">
        <span class="setting-label">{startAtLoginLabel(platform)}</span>
        <span class="setting-detail">{startAtLoginDetail(autostart)}</span>
      </div>
      <CopyLine text={SWAY_START_LINE} what="the start-up line" />
    </div>
  );
}
