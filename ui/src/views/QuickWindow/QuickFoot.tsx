import { KeyCap } from '../../components/KeyCap/KeyCap';
import { api } from '../../lib/api';

/** The foot line: the keys of the quick window and the way to the main window. */
export function QuickFoot({ autoPaste }: { autoPaste: boolean }) {
  return (
    <div class="quick-foot" data-testid="quick-foot">
      <span class="quick-hint">
        <KeyCap>↵</KeyCap> {autoPaste ? 'paste' : 'copy'}
      </span>
      <span class="quick-hint">
        <KeyCap>⇧</KeyCap>
        <KeyCap>↵</KeyCap> copy only
      </span>
      <span class="quick-hint">
        <KeyCap>Ctrl</KeyCap>
        <KeyCap>1–9</KeyCap> pick
      </span>
      <span class="quick-hint">
        <KeyCap>Tab</KeyCap> recent · pinned · snippets
      </span>
      <button
        type="button"
        class="link quick-open"
        onClick={() => {
          // Called directly: a failure shows nothing.
          api.openMain().catch(() => {});
        }}
      >
        Open Fennimar
      </button>
    </div>
  );
}
