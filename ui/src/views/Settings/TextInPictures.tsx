import { ToggleRow } from '../../components/ToggleRow/ToggleRow';
import type { Settings } from '../../lib/types';
import { languageLabel, toggleLanguage } from './settingsModel';

interface TextInPicturesProps {
  settings: Settings;
  /** The installed language packs. */
  packs: readonly string[];
  onFind: (on: boolean) => void;
  onLanguages: (change: (current: string[]) => string[]) => void;
}

/** "Find text in pictures", and the languages to read them in while it is on and there is a choice. */
export function TextInPictures({ settings, packs, onFind, onLanguages }: TextInPicturesProps) {
  return (
    <>
      <ToggleRow
        label="Find text in pictures"
        detail="Words in screenshots and copied images are read on this computer, so a search finds the picture. Off: what was read is removed."
        checked={settings.findTextInPictures}
        onChange={onFind}
      />
      {settings.findTextInPictures && packs.length > 1 && (
        <div class="setting column">
          <div class="setting-text">
            <span class="setting-label">Languages in pictures</span>
            <span class="setting-detail">From the language packs installed on this computer.</span>
          </div>
          <div class="chips" role="group" aria-label="Languages in pictures">
            {packs.map((pack) => {
              const on = settings.textLanguages.includes(pack);
              return (
                <button
                  key={pack}
                  type="button"
                  class={`btn${on ? ' on' : ''}`}
                  aria-pressed={on}
                  onClick={() => onLanguages((current) => toggleLanguage(current, pack, !on))}
                >
                  {languageLabel(pack)}
                </button>
              );
            })}
          </div>
        </div>
      )}
    </>
  );
}
