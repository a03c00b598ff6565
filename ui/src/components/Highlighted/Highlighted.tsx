import { splitHighlights } from '../../lib/format';
import './Highlighted.css';

interface HighlightedProps {
  /** A search excerpt with its matches marked by the back end; may be missing. */
  snippet?: string | null;
  /** Shown when there is no excerpt. */
  text: string;
}

/** A search excerpt with its matches in the highlighter look, or the plain fallback text. */
export function Highlighted({ snippet, text }: HighlightedProps) {
  if (!snippet) return <>{text}</>;
  return (
    <>
      {splitHighlights(snippet).map((piece, i) =>
        piece.hit ? (
          <mark key={i} class="hl">
            {piece.text}
          </mark>
        ) : (
          piece.text
        ),
      )}
    </>
  );
}
