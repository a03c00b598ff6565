#include "base/visible_text.hpp"

#include <cstdio>

namespace fen {
namespace {

// Decoded here rather than with base/text's helpers, which need ICU: the command line, which
// links nothing of the kind, uses this too. An ill-formed byte is taken as it is, alone.
char32_t next_code_point(std::string_view s, size_t& pos) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 1 || pos + length > s.size()) {
        ++pos;
        return 0xFFFD;
    }
    char32_t c = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(s[pos + i]);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        c = (c << 6) | (next & 0x3F);
    }
    pos += length;
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
}

bool is_invisible_format(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) ||       // C1 controls
           c == 0x061C ||                     // Arabic letter mark
           c == 0x200B ||                     // zero-width space
           c == 0x200E || c == 0x200F ||      // left-to-right and right-to-left marks
           (c >= 0x202A && c <= 0x202E) ||    // embeddings and overrides
           (c >= 0x2066 && c <= 0x2069) ||    // isolates
           c == 0x2028 || c == 0x2029 ||      // line and paragraph separators
           c == 0x2060 || c == 0xFEFF;        // word joiner, byte-order mark
}

void append_code_point(std::string& out, char32_t c) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "U+%04X", static_cast<unsigned>(c));
    out += "\u27E8";
    out += tag;
    out += "\u27E9";
}

}  // namespace

std::string visible_text(std::string_view text, LineBreaks breaks) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
            ++pos;
            continue;
        }
        if (byte < 0x80) {
            ++pos;
            if (breaks == LineBreaks::Kept && (byte == '\n' || byte == '\t')) {
                out += static_cast<char>(byte);
            } else {
                append_utf8(out, byte == 0x7F ? char32_t{0x2421} : char32_t{0x2400} + byte);
            }
            continue;
        }
        const size_t start = pos;
        const char32_t c = next_code_point(text, pos);
        if (is_invisible_format(c)) {
            append_code_point(out, c);
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
    return out;
}

}  // namespace fen
