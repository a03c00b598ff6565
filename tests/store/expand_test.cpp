#include <gtest/gtest.h>

#include "store/expand.hpp"

namespace fen {
namespace {

TEST(ExpandSnippet, PlaceholdersBracesAndUnknownNames) {
    // Sunday 13 December 2026, 09:05.
    LocalTime when{2026, 12, 13, 9, 5, 0, 0};
    struct Case {
        const char* body;
        const char* clipboard;
        const char* expected;
    };
    for (auto c : std::vector<Case>{
             {"Hi {name}, today is {weekday} {date}.", "", "Hi {name}, today is Sunday 2026-12-13."},
             {"{{date}}", "", "{date}"},
             {"{date", "", "{date"},
             {"a } b", "", "a } b"},
             {"{ CLIPBOARD }", "copied", "copied"},
             {"[{clipboard}]", "{date}", "[{date}]"},
             {"{time} {datetime} {year} {Date}", "", "09:05 2026-12-13 09:05 2026 2026-12-13"},
             {"{}}", "", "{}}"},
             {"}}{{", "", "}{"},
             {"{a{date}", "", "{a{date}"},
             {"{clipboard}", "", ""},
             {"", "", ""},
         }) {
        EXPECT_EQ(expand_snippet(c.body, when, c.clipboard), c.expected) << c.body;
    }
}

}  // namespace
}  // namespace fen
