import { useEffect, useRef, useState } from 'preact/hooks';
import { KeyCap } from '../../components/KeyCap/KeyCap';
import { Modal } from '../../components/Modal/Modal';
import { act } from '../../lib/act';
import { api } from '../../lib/api';
import { canRun, PASSPHRASE_DIALOGS, showsMismatch, type PassphraseMode } from './passphrase';

interface PassphraseDialogProps {
  mode: PassphraseMode;
  onClose: () => void;
}

function command(mode: PassphraseMode, first: string, second: string): Promise<null> {
  if (mode === 'enable') return api.vaultEnable(first);
  if (mode === 'change') return api.vaultChange(first, second);
  return api.vaultDisable(first);
}

/** Turning encryption on or off, or changing the passphrase. It stays open when the back end refuses. */
export function PassphraseDialog({ mode, onClose }: PassphraseDialogProps) {
  const text = PASSPHRASE_DIALOGS[mode];
  const [first, setFirst] = useState('');
  const [second, setSecond] = useState('');
  const [busy, setBusy] = useState(false);
  // Read by a second Enter pressed before the first one's busy state is drawn.
  const running = useRef(false);
  const firstField = useRef<HTMLInputElement>(null);
  const secondField = useRef<HTMLInputElement>(null);

  useEffect(() => firstField.current?.focus(), []);

  const enabled = canRun(mode, first, second, busy);

  const run = async () => {
    if (running.current || !canRun(mode, first, second, false)) return;
    running.current = true;
    setBusy(true);
    const result = await act(command(mode, first, second), text.success);
    running.current = false;
    setBusy(false);
    if (result !== undefined) onClose();
  };

  return (
    <Modal title={text.title} onClose={onClose}>
      <div class="stack passphrase">
        {text.text && <p class="small muted passphrase-text">{text.text}</p>}
        <input
          ref={firstField}
          class="input"
          type="password"
          placeholder={text.firstPlaceholder}
          aria-label="Passphrase"
          value={first}
          onInput={(e) => setFirst(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key !== 'Enter') return;
            e.preventDefault();
            // Turning off asks for one passphrase: Enter there runs, as the button's ↵ says. With
            // a second field, Enter in the first never runs: it goes on to the second.
            if (text.second) secondField.current?.focus();
            else void run();
          }}
        />
        {text.second && (
          <input
            ref={secondField}
            class="input"
            type="password"
            placeholder={text.second.placeholder}
            aria-label={text.second.name}
            value={second}
            onInput={(e) => setSecond(e.currentTarget.value)}
            onKeyDown={(e) => {
              if (e.key !== 'Enter') return;
              e.preventDefault();
              void run();
            }}
          />
        )}
        {showsMismatch(mode, first, second) && <p class="small danger-text passphrase-text">The two don’t match yet.</p>}
        <div class="row end">
          <button type="button" class="btn" onClick={onClose}>
            Cancel
          </button>
          <button type="button" class="btn primary" disabled={!enabled} aria-keyshortcuts="Enter" onClick={() => void run()}>
            {busy ? 'Working…' : text.button}
            <KeyCap hint>↵</KeyCap>
          </button>
        </div>
      </div>
    </Modal>
  );
}
