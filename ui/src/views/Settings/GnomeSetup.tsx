import { ToggleRow } from '../../components/ToggleRow/ToggleRow';
import { act } from '../../lib/act';
import { api } from '../../lib/api';
import type { GnomeInfo } from '../../lib/types';

interface GnomeSetupProps {
  gnome: GnomeInfo;
  shortcut: string;
}

/**
 * GNOME on Wayland, where only Fennimar's shell extension can take the shortcut over every app
 * and paste into it. While it is off, this says how to turn it on and offers the shortcut as one
 * of GNOME's own custom shortcuts meanwhile, with which Enter only copies.
 */
export function GnomeSetup({ gnome, shortcut }: GnomeSetupProps) {
  if (gnome.paste) {
    return (
      <div class="setting" aria-label="GNOME Shell extension">
        <div class="setting-text">
          <span class="setting-label">GNOME Shell extension</span>
          <span class="setting-detail">
            On: {shortcut} opens quick paste in every app, and Enter pastes into the app you were using.
          </span>
        </div>
      </div>
    );
  }
  return (
    <>
      <div class="setting" aria-label="GNOME Shell extension">
        <div class="setting-text">
          <span class="setting-label">GNOME Shell extension</span>
          <span class="setting-detail">
            {gnome.extension === 'missing'
              ? 'Fennimar’s extension isn’t loaded. If you have just installed Fennimar, log out and in again: GNOME Shell finds new extensions only when you log in.'
              : 'Fennimar’s extension is off. Without it, Enter only copies the clip while a GNOME app is in front: you paste it with Ctrl+V.'}
          </span>
        </div>
        {gnome.extension === 'disabled' && (
          <button
            type="button"
            class="btn primary"
            onClick={() => void act(api.gnomeEnableExtension(), 'Fennimar’s GNOME Shell extension is on')}
          >
            Turn on
          </button>
        )}
      </div>
      <ToggleRow
        label={`Open quick paste with ${shortcut} in every app`}
        detail={`Meanwhile, as a GNOME custom shortcut that runs “fennimar --quick”. Enter copies the clip; paste it with Ctrl+V.`}
        checked={gnome.customKeybinding}
        onChange={(on) => void act(api.gnomeKeybinding(on))}
      />
    </>
  );
}
