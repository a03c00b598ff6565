import { useState } from 'preact/hooks';
import { addExcludedApp, excludedAppsDetail, excludedAppsPlaceholder, removeExcludedApp } from './settingsModel';

interface ExcludedAppsProps {
  apps: readonly string[];
  platform: string;
  session?: string;
  /** Saves the list made from the list as it stands with the changes not yet shown back. */
  onSave: (change: (apps: string[]) => string[]) => void;
}

/** The programs whose copies are not recorded, as tags, and the input that adds one. */
export function ExcludedApps({ apps, platform, session, onSave }: ExcludedAppsProps) {
  const [typed, setTyped] = useState('');

  return (
    <div class="setting column">
      <div class="setting-text">
        <span class="setting-label">Ignore copies from these apps</span>
        <span class="setting-detail">{excludedAppsDetail(session)}</span>
      </div>
      <div class="row wrap excluded-apps">
        {apps.map((name, i) => (
          <span key={`${i}:${name}`} class="tag">
            {name}
            <button
              type="button"
              class="tag-remove"
              aria-label={`Stop ignoring ${name}`}
              data-tip={`Stop ignoring ${name}`}
              onClick={() => onSave((current) => removeExcludedApp(current, name))}
            >
              ×
            </button>
          </span>
        ))}
        <input
          class="input small excluded-input"
          type="text"
          placeholder={excludedAppsPlaceholder(platform)}
          aria-label="Add a program to ignore"
          value={typed}
          onInput={(e) => setTyped(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key !== 'Enter') return;
            e.preventDefault();
            const typedNow = e.currentTarget.value;
            if (!addExcludedApp(apps, typedNow)) return;
            // Emptied at once; the new tag shows when the saved settings come back.
            setTyped('');
            onSave((current) => addExcludedApp(current, typedNow) ?? current);
          }}
        />
      </div>
    </div>
  );
}
