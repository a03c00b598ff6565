import { useEffect, useRef, useState } from 'preact/hooks';
import { Modal } from '../../components/Modal/Modal';
import { act } from '../../lib/act';
import { api } from '../../lib/api';
import { canMakeFolder, colourName, FOLDER_COLOURS, FOLDER_NAME_MAX, folderMadeText } from './folderColours';
import './NewFolderDialog.css';

interface NewFolderDialogProps {
  open: boolean;
  /** Called when the dialog closes, after a folder was made or when it was dismissed. */
  onClose: () => void;
}

/** The dialog behind the sidebar's "New folder" button. Each opening starts with an empty name. */
export function NewFolderDialog({ open, onClose }: NewFolderDialogProps) {
  if (!open) return null;
  return <NewFolderForm onClose={onClose} />;
}

function NewFolderForm({ onClose }: { onClose: () => void }) {
  const [name, setName] = useState('');
  const [colour, setColour] = useState(FOLDER_COLOURS[0]);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => field.current?.focus(), []);

  // The name goes as typed; the back end trims it and refuses an empty one.
  const save = async () => {
    const id = await act(api.saveFolder(null, name, colour), folderMadeText(name));
    if (typeof id === 'number') onClose();
  };

  return (
    <Modal title="New folder" onClose={onClose}>
      <div class="stack new-folder">
        <input
          ref={field}
          class="input"
          type="text"
          placeholder="Work, Addresses, Code…"
          aria-label="Folder name"
          maxLength={FOLDER_NAME_MAX}
          value={name}
          onInput={(e) => setName(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              void save();
            }
          }}
        />
        <div class="row wrap new-folder-colours" role="group" aria-label="Colour">
          {FOLDER_COLOURS.map((hex) => (
            <button
              key={hex}
              type="button"
              class={`swatch${hex === colour ? ' on' : ''}`}
              style={{ background: hex }}
              aria-label={colourName(hex)}
              data-tip={colourName(hex)}
              aria-pressed={hex === colour}
              onClick={() => setColour(hex)}
            />
          ))}
        </div>
        <div class="row end">
          <button type="button" class="btn" onClick={onClose}>
            Cancel
          </button>
          <button type="button" class="btn primary" disabled={!canMakeFolder(name)} onClick={() => void save()}>
            Make folder
          </button>
        </div>
      </div>
    </Modal>
  );
}
