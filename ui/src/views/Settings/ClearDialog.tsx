import { useState } from 'preact/hooks';
import { Modal } from '../../components/Modal/Modal';
import { act } from '../../lib/act';
import { api } from '../../lib/api';
import { showToast } from '../../lib/toasts';
import { CLEAR_DIALOGS, removedText, type ClearMode } from './settingsModel';

interface ClearDialogProps {
  mode: ClearMode;
  onClose: () => void;
}

/** Asks before clearing the history or deleting every clip; closes once the back end has answered. */
export function ClearDialog({ mode, onClose }: ClearDialogProps) {
  const text = CLEAR_DIALOGS[mode];
  const [busy, setBusy] = useState(false);

  const confirm = async () => {
    setBusy(true);
    const removed = await act(api.clear(text.everything));
    if (typeof removed === 'number') showToast(removedText(removed));
    onClose();
  };

  return (
    <Modal title={text.title} onClose={onClose}>
      <div class="stack">
        <p class="muted clear-text">{text.text}</p>
        <div class="row end">
          <button type="button" class="btn" onClick={onClose}>
            Cancel
          </button>
          <button type="button" class="btn danger-fill" disabled={busy} onClick={() => void confirm()}>
            {text.confirm}
          </button>
        </div>
      </div>
    </Modal>
  );
}
