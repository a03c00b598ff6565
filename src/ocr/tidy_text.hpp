#pragma once
#include <string>
#include <string_view>

namespace fen {

// What a recognition gives, as it is stored and shown: valid UTF-8, each line trimmed, lines
// without a letter or digit (rules, specks and shadows read as punctuation) and the blank
// lines between blocks dropped, lines joined by "\n".
std::string tidy_recognised_text(std::string_view raw);

}  // namespace fen
