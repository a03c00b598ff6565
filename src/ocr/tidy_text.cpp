/*
 * Repairs the UTF-8 first, so that the search for letters decodes valid characters, then cuts the
 * text at line feeds and form feeds and joins the trimmed pieces worth keeping.
 */
#include "ocr/tidy_text.hpp"

#include "base/text.hpp"

namespace fen {

namespace {

bool has_letter_or_digit(std::string_view line) {
    size_t pos = 0;
    while (pos < line.size()) {
        if (is_letter_or_digit(next_char(line, pos))) return true;
    }
    return false;
}

}  // namespace

std::string tidy_recognised_text(std::string_view raw) {
    std::string valid = make_valid_utf8(raw);
    std::string out;
    size_t start = 0;
    // At the end of the text `end` is the size, so `start` becomes size + 1 and the loop stops.
    while (start <= valid.size()) {
        size_t end = valid.find_first_of("\n\f", start);
        if (end == std::string::npos) end = valid.size();
        std::string_view line = trim(std::string_view(valid).substr(start, end - start));
        if (has_letter_or_digit(line)) {
            if (!out.empty()) out += '\n';
            out += line;
        }
        start = end + 1;
    }
    return out;
}

}  // namespace fen
