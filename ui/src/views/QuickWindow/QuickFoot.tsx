import { KeyCap } from '../../components/KeyCap/KeyCap';

interface QuickFootProps {
  autoPaste: boolean;
  /** What Enter can do on this desktop: paste, or only copy where no program may type. */
  enter: 'paste' | 'copy';
  /** While locked, Enter leads to the main window's lock screen. */
  locked: boolean;
  onOpenMain: () => void;
}

/** The foot line: the keys of the quick window and the way to the main window. */
export function QuickFoot({ autoPaste, enter, locked, onOpenMain }: QuickFootProps) {
  return (
    <div class="quick-foot" data-testid="quick-foot">
      <span class="quick-hint">
        <KeyCap>↵</KeyCap> {locked ? 'unlock' : autoPaste ? enter : 'copy'}
      </span>
      <span class="quick-hint">
        <KeyCap>⇧</KeyCap>
        <KeyCap>↵</KeyCap> copy only
      </span>
      <span class="quick-hint">
        <KeyCap>Alt</KeyCap>
        <KeyCap>↵</KeyCap> plain text
      </span>
      <span class="quick-hint">
        <KeyCap>Ctrl</KeyCap>
        <KeyCap>1–9</KeyCap> pick
      </span>
      <span class="quick-hint">
        <KeyCap>Tab</KeyCap> recent · pinned · snippets
      </span>
      <button type="button" class="link quick-open" onClick={onOpenMain}>
        Open Fennimar
      </button>
    </div>
  );
}
