#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/visible_text.hpp"

namespace fen {
namespace {

TEST(VisibleText, ControlsAndInvisibleFormattingShowAsMarksAndTheRestStays) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
        LineBreaks breaks = LineBreaks::Shown;
    };
    const std::vector<Case> cases = {
        {"plain", "plain text, caf\u00e9 \u2022 \u65e5\u672c", "plain text, caf\u00e9 \u2022 \u65e5\u672c"},
        {"search markers", "a\u0001b\u0002c", "a\u2401b\u2402c"},
        {"escape sequence", "\x1b[2J", "\u241b[2J"},
        {"tab, line feed and DEL", "a\tb\nc\x7f", "a\u2409b\u240ac\u2421"},
        {"tab and line feed kept", "a\tb\nc\r", "a\tb\nc\u240d", LineBreaks::Kept},
        {"NUL", std::string("a\0b", 3), "a\u2400b"},
        {"C1 control", "x\u009by", "x\u27e8U+009B\u27e9y"},
        {"right-to-left override", "invoice\u202egnp.exe", "invoice\u27e8U+202E\u27e9gnp.exe"},
        {"isolates and marks", "\u2066a\u2069\u200f", "\u27e8U+2066\u27e9a\u27e8U+2069\u27e9\u27e8U+200F\u27e9"},
        {"zero-width space and BOM", "a\u200bb\ufeff", "a\u27e8U+200B\u27e9b\u27e8U+FEFF\u27e9"},
        {"emoji with joiners stay", "\U0001F469\u200d\U0001F4BB", "\U0001F469\u200d\U0001F4BB"},
    };
    for (const auto& c : cases) EXPECT_EQ(visible_text(c.text, c.breaks), c.shown) << c.name;
}

}  // namespace
}  // namespace fen
