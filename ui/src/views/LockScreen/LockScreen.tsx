import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { Icon } from '../../components/Icon/Icon';
import { act } from '../../lib/act';
import { api } from '../../lib/api';
import { markFirstView } from '../../lib/firstView';
import './LockScreen.css';

/** Asks for the passphrase while the encrypted history is locked. */
export function LockScreen() {
  const [passphrase, setPassphrase] = useState('');
  const [busy, setBusy] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!document.activeElement?.closest('[data-holds-focus]')) field.current?.focus();
  }, []);
  useLayoutEffect(markFirstView, []);

  // Enter starts an attempt at any time, also with an empty field or while one is under way.
  const attempt = async (typed: string) => {
    setBusy(true);
    await act(api.vaultUnlock(typed), 'Unlocked');
    setBusy(false);
    setPassphrase('');
  };

  return (
    <div class="lock">
      <div class="lock-card">
        <Icon name="lock-keyhole" size={34} class="lock-icon" />
        <h1 class="lock-title">
          Your history is <span class="hl">locked</span>
        </h1>
        <p class="muted lock-text">
          It’s encrypted on this computer. Enter your passphrase to see it; Fennimar starts recording again once it’s
          unlocked.
        </p>
        <input
          ref={field}
          class="input lock-field"
          type="password"
          value={passphrase}
          placeholder="Passphrase"
          aria-label="Passphrase"
          onInput={(e) => setPassphrase(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              attempt(e.currentTarget.value);
            }
          }}
        />
        <button
          type="button"
          class="btn primary lock-button"
          disabled={passphrase === '' || busy}
          onClick={() => attempt(passphrase)}
        >
          {busy ? 'Checking…' : 'Unlock'}
        </button>
      </div>
    </div>
  );
}
