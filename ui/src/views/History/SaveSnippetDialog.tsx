import { useEffect, useRef, useState } from 'preact/hooks';
import { Modal } from '../../components/Modal/Modal';
import { act } from '../../lib/act';
import { api } from '../../lib/api';
import { snippetName } from './history';

interface SaveSnippetDialogProps {
  body: string;
  onClose: () => void;
}

/** Saves a clip's text as a snippet; stays open when saving failed. */
export function SaveSnippetDialog({ body, onClose }: SaveSnippetDialogProps) {
  const [name, setName] = useState(() => snippetName(body));
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);

  const save = async () => {
    const id = await act(api.saveSnippet({ id: null, name, keyword: '', body }), 'Saved as a snippet');
    if (typeof id === 'number') onClose();
  };

  return (
    <Modal title="Save as snippet" onClose={onClose}>
      <div class="stack">
        <p class="small muted snippet-note">
          Snippets stay until you delete them, and you can add placeholders like {'{date}'} later.
        </p>
        <input
          ref={field}
          class="input"
          type="text"
          value={name}
          aria-label="Snippet name"
          onInput={(e) => setName(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              save();
            }
          }}
        />
        <div class="row end">
          <button type="button" class="btn" onClick={onClose}>
            Cancel
          </button>
          <button type="button" class="btn primary" disabled={name.trim() === ''} onClick={save}>
            Save snippet
          </button>
        </div>
      </div>
    </Modal>
  );
}
