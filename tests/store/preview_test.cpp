/*
 * Checks that make_preview reduces a text to its first visible line, cut by characters, and that
 * count_lines counts lines over the whole text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/preview.hpp"

namespace fen {
namespace {

struct PreviewCase {
    std::string text;
    std::string preview;
    size_t lines;
};

TEST(Preview, FirstVisibleLineFoldedAndCounted) {
    std::string long_line(200, 'x');
    // The ellipsis counts towards the limit: 160 characters stay whole, while 200 become 159 plus
    // the ellipsis. A final newline adds no line, and empty text still counts as one.
    std::vector<PreviewCase> cases = {
        {"hello", "hello", 1},
        {"hello\n", "hello", 1},
        {"a\nb", "a", 2},
        {"a\r\nb\r\n", "a", 2},
        {"\n\n   two    words   \nlast", "two words", 4},
        {" \t\n\u2003x\u00A0\u00A0y", "x y", 2},
        {long_line, std::string(159, 'x') + "\u2026", 1},
        {std::string(160, 'e'), std::string(160, 'e'), 1},
        {std::string(80, 'a') + std::string(90, 'b'), std::string(80, 'a') + std::string(79, 'b') + "\u2026", 1},
        {"\n", "", 1},
        {"", "", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(make_preview(c.text, kPreviewChars), c.preview) << c.text;
        EXPECT_EQ(count_lines(c.text), c.lines) << c.text;
    }
}

TEST(Preview, CountsCharactersNotBytes) {
    std::string accented;
    // Each of these letters takes two bytes in UTF-8, so a cut by bytes would keep about half as
    // many.
    for (int i = 0; i < 170; ++i) accented += "\u00E9";
    std::string expected;
    for (int i = 0; i < 159; ++i) expected += "\u00E9";
    EXPECT_EQ(make_preview(accented, kPreviewChars), expected + "\u2026");
}

}  // namespace
}  // namespace fen
