/*
 * Walks UTF-8 text one code point at a time through next_char, so trimming, splitting, counting
 * and converting agree on where a character ends and on U+FFFD for bad bytes. append_char is the
 * way back to UTF-8. The functions that return a string_view point into the caller's bytes, which
 * must outlive the result. The NOCASE comparisons work on single bytes instead, and to_lower goes
 * through ICU's UTF-16 string.
 */
#include "base/text.hpp"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <unicode/locid.h>

namespace fen {

char32_t next_char(std::string_view s, size_t& pos) {
    UChar32 c = 0;
    int32_t i = static_cast<int32_t>(pos);
    int32_t len = static_cast<int32_t>(s.size());
    // The macro reads a byte before it checks anything, so callers must make sure that pos is
    // below s.size(). It leaves c negative for an ill-formed sequence. Its offsets are int32_t,
    // which limits the text to less than 2 GiB.
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, len, c);
    pos = static_cast<size_t>(i);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

void append_char(std::string& out, char32_t c) {
    uint8_t buf[4];
    int32_t n = 0;
    UBool error = false;
    // Surrogates and values above 0x10FFFF have no UTF-8 form; the macro then sets error, and the
    // three bytes of U+FFFD are written instead.
    U8_APPEND(buf, n, 4, static_cast<UChar32>(c), error);
    if (error) {
        out += "\xEF\xBF\xBD";
        return;
    }
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

bool is_letter_or_digit(char32_t c) {
    UChar32 u = static_cast<UChar32>(c);
    return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(u, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::string_view trim(std::string_view s) {
    size_t start = 0;
    while (start < s.size()) {
        size_t p = start;
        if (!is_white_space(next_char(s, p))) break;
        start = p;
    }
    // end moves only past characters that are not white space, so inner spaces stay and trailing
    // ones drop off. For " a b " start is 1, end becomes 2 and then 4, and the result is "a b". A
    // blank text leaves end at start, an empty view.
    size_t end = start;
    size_t p = start;
    while (p < s.size()) {
        char32_t c = next_char(s, p);
        if (!is_white_space(c)) end = p;
    }
    return s.substr(start, end - start);
}

std::vector<std::string_view> split_white_space(std::string_view s) {
    std::vector<std::string_view> out;
    size_t p = 0;
    // Start of the piece being read; npos means the walk is between pieces, which is why a run of
    // white space adds no empty ones.
    size_t piece = std::string_view::npos;
    while (p < s.size()) {
        size_t at = p;
        char32_t c = next_char(s, p);
        if (is_white_space(c)) {
            if (piece != std::string_view::npos) out.push_back(s.substr(piece, at - piece));
            piece = std::string_view::npos;
        } else if (piece == std::string_view::npos) {
            piece = at;
        }
    }
    // A last piece with no white space behind it is still open here.
    if (piece != std::string_view::npos) out.push_back(s.substr(piece));
    return out;
}

size_t char_count(std::string_view s) {
    size_t n = 0;
    for (size_t p = 0; p < s.size(); ++n) next_char(s, p);
    return n;
}

std::string_view first_chars(std::string_view s, size_t n) {
    size_t p = 0;
    for (size_t i = 0; i < n && p < s.size(); ++i) next_char(s, p);
    return s.substr(0, p);
}

std::u32string to_chars(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t p = 0; p < s.size();) out.push_back(next_char(s, p));
    return out;
}

std::string from_chars(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) append_char(out, c);
    return out;
}

std::string to_lower(std::string_view s) {
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    // The root locale keeps the result independent of the user's language: "I" becomes "i" under
    // Turkish settings too. Full mapping can change the length, so offsets into the result do not
    // fit the input.
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

bool is_valid_utf8(std::string_view s) {
    int32_t i = 0;
    int32_t len = static_cast<int32_t>(s.size());
    while (i < len) {
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, len, c);
        if (c < 0) return false;
    }
    return true;
}

std::string make_valid_utf8(std::string_view s) {
    if (is_valid_utf8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    for (size_t p = 0; p < s.size();) append_char(out, next_char(s, p));
    return out;
}

namespace {
unsigned char ascii_lower(char c) {
    // Unsigned, so that bytes from 0x80 up sort after ASCII even where char is signed.
    const auto b = static_cast<unsigned char>(c);
    return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
}
}  // namespace

bool ascii_nocase_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

bool ascii_nocase_less(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return ascii_lower(a[i]) < ascii_lower(b[i]);
    }
    // With an equal common part the shorter text comes first: "ab" sorts before "ABC".
    return a.size() < b.size();
}

std::string utf8_to_latin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        const char32_t c = next_char(utf8, pos);
        // Latin-1 bytes equal the first 256 code points: U+00E9 becomes the byte 0xE9, while
        // U+20AC becomes '?'.
        out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    }
    return out;
}

std::string latin1_to_utf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    // Without the cast a negative char would widen to a huge code point, and append_char would
    // write U+FFFD.
    for (const char c : latin1) append_char(out, static_cast<unsigned char>(c));
    return out;
}

}  // namespace fen
