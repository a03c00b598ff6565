import { useState } from 'preact/hooks';
import { Icon } from '../../components/Icon/Icon';
import { act } from '../../lib/act';
import { api } from '../../lib/api';
import { clock } from '../../lib/clock';
import { liveQuery } from '../../lib/liveQuery';
import type { SyncStatus } from '../../lib/types';
import { deviceLines, folderReady, passphraseReady, syncSummary, type SyncStep } from './syncModel';

/**
 * "Sync with your other computers": off, it explains the folder and turns sync on in two steps
 * (the folder, then the passphrase); on, it shows the folder, the other computers, the last
 * error and what was passed over, with "Sync now" and "Turn sync off". When the folder's key
 * cannot be settled without it (another computer turned sync on at the same time, and the
 * program has restarted since), it asks for the passphrase again right there.
 */
export function SyncSettings() {
  const { value: status, reload } = liveQuery(() => api.syncStatus(), ['state-changed', 'clips-changed'], []);
  if (!status) return null;
  return status.on ? <SyncOn status={status} onChange={reload} /> : <SyncOff onChange={reload} />;
}

function SyncOff({ onChange }: { onChange: () => void }) {
  const [step, setStep] = useState<SyncStep | null>(null);
  const [folder, setFolder] = useState('');
  const [passphrase, setPassphrase] = useState('');
  const [busy, setBusy] = useState(false);

  // The desktop's folder chooser fills the field; cancelling it changes nothing, and the field
  // can still be typed in.
  const choose = async () => {
    const chosen = await act(api.chooseSyncFolder(folder.trim()));
    if (typeof chosen === 'string') setFolder(chosen);
  };

  const turnOn = async () => {
    if (busy || !passphraseReady(passphrase)) return;
    setBusy(true);
    const result = await act(api.syncEnable(folder.trim(), passphrase), 'Sync is on');
    setBusy(false);
    if (result !== undefined) onChange();
  };

  return (
    <div class="setting column sync">
      <div class="setting-text">
        <span class="setting-label">Sync with your other computers</span>
        <span class="setting-detail">
          Choose a folder that a sync program keeps the same on each of your computers (Syncthing is one way; a
          Nextcloud or Dropbox folder or a network share also works). Fennimar writes your history there sealed with a
          sync passphrase, the same on every computer: nothing in the folder can be read without it.
        </span>
      </div>
      {step === null && (
        <div class="row">
          <button type="button" class="btn" onClick={() => setStep('folder')}>
            <Icon name="refresh-cw" size={15} />
            Set up sync…
          </button>
        </div>
      )}
      {step === 'folder' && (
        <form
          class="row sync-step"
          onSubmit={(e) => {
            e.preventDefault();
            if (folderReady(folder)) setStep('passphrase');
          }}
        >
          <span class="small muted">1 of 2</span>
          <input
            class="input grow"
            aria-label="Sync folder"
            placeholder="The folder, e.g. /home/you/Sync/Fennimar"
            value={folder}
            onInput={(e) => setFolder(e.currentTarget.value)}
          />
          <button type="button" class="btn" title="Pick the folder in your desktop’s folder chooser" onClick={() => void choose()}>
            <Icon name="folder-open" size={15} />
            Choose…
          </button>
          <button type="submit" class="btn primary" disabled={!folderReady(folder)}>
            Next
          </button>
        </form>
      )}
      {step === 'passphrase' && (
        <form
          class="row sync-step"
          onSubmit={(e) => {
            e.preventDefault();
            void turnOn();
          }}
        >
          <span class="small muted">2 of 2</span>
          <input
            class="input grow"
            type="password"
            aria-label="Sync passphrase"
            placeholder="Sync passphrase (at least 8 characters)"
            value={passphrase}
            onInput={(e) => setPassphrase(e.currentTarget.value)}
          />
          <button type="button" class="btn" onClick={() => setStep('folder')}>
            Back
          </button>
          <button type="submit" class="btn primary" disabled={busy || !passphraseReady(passphrase)}>
            {busy ? 'Working…' : 'Turn on'}
          </button>
        </form>
      )}
    </div>
  );
}

/** The passphrase entered again: the history and the folder stay, sync goes on under the key the others use. */
function Rejoin({ message, onChange }: { message: string; onChange: () => void }) {
  const [passphrase, setPassphrase] = useState('');
  const [busy, setBusy] = useState(false);
  const join = async () => {
    if (busy || passphrase === '') return;
    setBusy(true);
    const result = await act(api.syncRejoin(passphrase), 'Sync goes on with your other computers');
    setBusy(false);
    if (result !== undefined) {
      setPassphrase('');
      onChange();
    }
  };
  return (
    <form
      class="sync-rejoin"
      onSubmit={(e) => {
        e.preventDefault();
        void join();
      }}
    >
      <p class="small" role="status">
        {message}
      </p>
      <div class="row">
        <input
          class="input grow"
          type="password"
          aria-label="Sync passphrase"
          placeholder="Sync passphrase"
          value={passphrase}
          onInput={(e) => setPassphrase(e.currentTarget.value)}
        />
        <button type="submit" class="btn primary" disabled={busy || passphrase === ''}>
          {busy ? 'Working…' : 'Join'}
        </button>
      </div>
    </form>
  );
}

function SyncOn({ status, onChange }: { status: SyncStatus; onChange: () => void }) {
  const now = clock();
  const [busy, setBusy] = useState(false);
  const run = async (command: Promise<SyncStatus>, success?: string) => {
    setBusy(true);
    await act(command, success);
    setBusy(false);
    onChange();
  };
  return (
    <div class="setting column sync">
      <div class="setting-text">
        <span class="setting-label">Syncing with your other computers</span>
        <span class="setting-detail">
          Through <code class="selectable">{status.folder}</code>. {syncSummary(status)}
        </span>
      </div>
      {status.devices.length > 0 && (
        <ul class="sync-devices small" aria-label="Other computers">
          {deviceLines(status, now).map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ul>
      )}
      {status.rejoin && <Rejoin message={status.rejoin} onChange={onChange} />}
      {status.lastError && (
        <p class="small danger-text" role="status">
          {status.lastError}
        </p>
      )}
      {status.skipped.length > 0 && (
        <details class="small muted sync-skipped">
          <summary>
            {status.skipped.length === 1 ? '1 file' : `${status.skipped.length} files`} in the folder passed over
          </summary>
          <ul>
            {status.skipped.map((s) => (
              <li key={s.file}>
                <code>{s.file}</code>: {s.reason}
              </li>
            ))}
          </ul>
        </details>
      )}
      <div class="row">
        <button type="button" class="btn" disabled={busy} onClick={() => void run(api.syncNow())}>
          <Icon name="refresh-cw" size={15} />
          Sync now
        </button>
        <button type="button" class="btn ghost" disabled={busy} onClick={() => void run(api.syncDisable(), 'Sync is off')}>
          Turn sync off
        </button>
      </div>
    </div>
  );
}
