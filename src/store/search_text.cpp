/*
 * Turns search words into a full-text query and found text into a short excerpt with its hits
 * marked. match_expression builds the query. The excerpt comes either from search_excerpt, which
 * looks for the words itself, or from index_excerpt, which takes text already marked with the
 * bytes 0xFF and 0xFE. Both put U+0001 before a hit and U+0002 after it.
 */
#include <string>

#include "base/text.hpp"
#include "base/visible_text.hpp"
#include "store/fts_match.hpp"
#include "store/preview.hpp"
#include "store/query.hpp"

namespace fen {

namespace {

constexpr size_t kExcerptChars = 240;
constexpr size_t kFallbackExcerptChars = 120;
constexpr char32_t kMatchStart = U'\u0001';
constexpr char32_t kMatchEnd = U'\u0002';

// Lines at "\n", without the "\r" of a "\r\n" break.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        size_t end = nl;
        // "a\r\nb\r" gives "a" and "b\r", as a "\r" is dropped just before a "\n". The end > start
        // test keeps text[end - 1] inside the current line when that line is empty.
        if (end > start && text[end - 1] == '\r') --end;
        lines.push_back(text.substr(start, end - start));
        start = nl + 1;
    }
}

bool contains_any(std::string_view lower, const std::vector<std::string>& words) {
    for (const auto& w : words) {
        if (lower.find(w) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

std::string search_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        auto b = static_cast<unsigned char>(c);
        // The first byte outside ASCII abandons the copy made so far and lower-cases the whole
        // original text instead.
        if (b >= 0x80) return to_lower(text);
        if (b >= 'A' && b <= 'Z') c = static_cast<char>(b + ('a' - 'A'));
    }
    return out;
}

std::optional<std::string> match_expression(std::string_view text) {
    std::string expression;
    for (const auto& term : match_terms(text)) {
        if (!expression.empty()) expression += " AND ";
        // The terms foo and ba give "foo"* AND "ba"*, so both must occur, each as the start of a
        // word.
        expression += '"' + term + "\"*";
    }
    if (expression.empty()) return std::nullopt;
    return expression;
}

std::string search_excerpt(std::string_view haystack, const std::vector<std::string>& words) {
    std::string_view line = haystack;
    for (auto candidate : lines_of(haystack)) {
        // The words must arrive lower-cased, since only the line is lowered here. When no line has
        // a hit, the whole haystack is used, not its first line.
        if (contains_any(search_lower(candidate), words)) {
            line = candidate;
            break;
        }
    }
    // Made visible before it is marked, so that its own U+0001 and U+0002 show as marks and the
    // excerpt's only markers are the ones put in here.
    const std::string shown = visible_text(line, LineBreaks::Kept);
    const std::string lower = search_lower(shown);

    std::u32string chars = to_chars(shown);
    std::u32string lowered = to_chars(lower);
    // Positions in the line and in its lower-cased form only correspond while lower-casing
    // keeps the number of characters.
    if (chars.size() != lowered.size()) return make_preview(shown, kFallbackExcerptChars);

    std::vector<std::u32string> needles;
    for (const auto& w : words) needles.push_back(to_chars(w));
    std::u32string marked;
    size_t i = 0;
    while (i < chars.size()) {
        const std::u32string* hit = nullptr;
        // The first word in the list that matches wins, not the longest: with pass before
        // password, the text "Password" is marked on "Pass" alone and the scan goes on at "word".
        for (const auto& n : needles) {
            if (!n.empty() && n.size() <= chars.size() - i && lowered.compare(i, n.size(), n) == 0) {
                hit = &n;
                break;
            }
        }
        if (!hit) {
            marked += chars[i++];
            continue;
        }
        marked += kMatchStart;
        marked.append(chars, i, hit->size());
        marked += kMatchEnd;
        i += hit->size();
    }
    std::string out = from_chars(marked);
    return std::string(first_chars(trim(out), kExcerptChars));
}

std::string index_excerpt(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    size_t from = 0;
    // A mark in the last byte leaves from equal to the size; that last round adds an empty piece
    // and ends the loop.
    while (from <= raw.size()) {
        const size_t mark = raw.find_first_of("\xFF\xFE", from);
        const size_t end = mark == std::string_view::npos ? raw.size() : mark;
        out += visible_text(raw.substr(from, end - from), LineBreaks::Kept);
        if (mark == std::string_view::npos) break;
        out += static_cast<unsigned char>(raw[mark]) == 0xFF ? "\u0001" : "\u0002";
        from = mark + 1;
    }
    return out;
}

}  // namespace fen
