import { useState } from 'preact/hooks';
import { addProgram, removeProgram } from './settingsModel';

interface ProgramListProps {
  label: string;
  detail: string;
  apps: readonly string[];
  placeholder: string;
  /** The input's accessible name. */
  addName: string;
  /** The accessible name and tooltip of a tag's remove button. */
  removeName: (name: string) => string;
  /** Saves the list made from the list as it stands with the changes not yet shown back. */
  onSave: (change: (apps: string[]) => string[]) => void;
}

/** A setting that is a list of program names: the names as tags, and the input that adds one. */
export function ProgramList({ label, detail, apps, placeholder, addName, removeName, onSave }: ProgramListProps) {
  const [typed, setTyped] = useState('');

  return (
    <div class="setting column">
      <div class="setting-text">
        <span class="setting-label">{label}</span>
        <span class="setting-detail">{detail}</span>
      </div>
      <div class="row wrap program-list">
        {apps.map((name, i) => (
          <span key={`${i}:${name}`} class="tag">
            {name}
            <button
              type="button"
              class="tag-remove"
              aria-label={removeName(name)}
              data-tip={removeName(name)}
              onClick={() => onSave((current) => removeProgram(current, name))}
            >
              ×
            </button>
          </span>
        ))}
        <input
          class="input small program-input"
          type="text"
          placeholder={placeholder}
          aria-label={addName}
          value={typed}
          onInput={(e) => setTyped(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key !== 'Enter') return;
            e.preventDefault();
            const typedNow = e.currentTarget.value;
            if (!addProgram(apps, typedNow)) return;
            // Emptied at once; the new tag shows when the saved settings come back.
            setTyped('');
            onSave((current) => addProgram(current, typedNow) ?? current);
          }}
        />
      </div>
    </div>
  );
}
