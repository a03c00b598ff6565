/*
 * Builds the short one-line labels for text, pictures and file lists, and counts a text's lines.
 * Text is cut into views by one splitter, shared by the count and the preview; file names are
 * joined first and then take the text path.
 */
#include "store/preview.hpp"

#include <vector>

#include "base/text.hpp"

namespace fen {

namespace {

// The pieces between line feeds, without the carriage return of a "\r\n" break; a final
// line feed does not start another line.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            // Empty text still yields one empty line, while "a\n" yields just "a".
            if (start < text.size() || lines.empty()) lines.push_back(text.substr(start));
            break;
        }
        size_t end = nl;
        // The `end > start` test keeps an empty line from looking at a byte before its own start.
        if (end > start && text[end - 1] == '\r') --end;
        lines.push_back(text.substr(start, end - start));
        start = nl + 1;
    }
    return lines;
}

}  // namespace

size_t count_lines(std::string_view text) {
    size_t n = split_lines(text).size();
    return n == 0 ? 1 : n;
}

std::string make_preview(std::string_view text, size_t limit) {
    std::string folded;
    for (auto line : split_lines(text)) {
        auto words = split_white_space(line);
        if (words.empty()) continue;
        for (size_t i = 0; i < words.size(); ++i) {
            if (i) folded += ' ';
            folded += words[i];
        }
        // Only the first line with words counts; blank ones before it are skipped.
        break;
    }
    if (char_count(folded) <= limit) return folded;
    // The ellipsis takes one place: with limit 5, "abcdefg" becomes "abcd…".
    std::string cut(first_chars(folded, limit - 1));
    cut += "\u2026";
    return cut;
}

std::string picture_preview(uint32_t width, uint32_t height) {
    return "Picture " + std::to_string(width) + "\u00D7" + std::to_string(height);
}

std::string files_preview(const FileList& files) {
    std::string names;
    for (const auto& path : files.paths) {
        std::string_view name = path;
        while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
        // "/home/docs/" gives "docs"; a bare "/" stays.
        if (auto slash = name.find_last_of('/'); slash != std::string_view::npos && name.size() > 1)
            name = name.substr(slash + 1);
        if (!names.empty()) names += ", ";
        names += name;
    }
    return make_preview(names, kPreviewChars);
}

}  // namespace fen
