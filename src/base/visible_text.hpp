#pragma once
// Texts from the clipboard shown to a person: control characters and the invisible characters
// that change how a line reads (bidirectional overrides and isolates, zero-width spaces) are
// shown as visible marks, so that "invoice<U+202E>gnp.exe" cannot pass for "invoice…exe.png"
// and a text cannot move a terminal's cursor or colour its output. Only for display: what is
// stored, copied back or written to a file keeps its bytes.
#include <string>
#include <string_view>

namespace fen {

enum class LineBreaks { Shown, Kept };

// C0 controls as their control pictures (U+0001 as "␁", DEL as "␡"; a tab and a line feed too,
// unless `breaks` keeps them for a text of several lines), and C1 controls, the bidirectional
// formatting characters, zero-width spaces, the word joiner, the byte-order mark and the line
// and paragraph separators as "⟨U+202E⟩". Everything else is left as it is (the zero-width
// joiners too, which emoji sequences need). The text is valid UTF-8.
std::string visible_text(std::string_view text, LineBreaks breaks = LineBreaks::Shown);

}  // namespace fen
