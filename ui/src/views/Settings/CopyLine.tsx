import { act } from '../../lib/act';
import { api } from '../../lib/api';

interface CopyLineProps {
  /** The line as the user pastes it into a config file. */
  text: string;
  /** What the line is, for the Copy button's accessible name ("Copy the sway line"). */
  what: string;
}

/** A line for the user's config with a Copy button that puts exactly that text on the clipboard. */
export function CopyLine({ text, what }: CopyLineProps) {
  return (
    <div class="copy-line">
      <code class="compositor-binding">{text}</code>
      <button
        type="button"
        class="btn small"
        aria-label={`Copy ${what}`}
        onClick={() => void act(api.copyText(text), 'Copied to the clipboard')}
      >
        Copy
      </button>
    </div>
  );
}
