#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "classify/pattern.hpp"

namespace fen {
namespace {

bool matches(std::string_view source, std::string_view text) {
    auto pattern = Pattern::compile(source);
    EXPECT_TRUE(pattern) << source;
    Utf8Subject subject(text);
    return pattern && pattern->matches(subject);
}

TEST(Pattern, ABadPatternGivesPcreMessageInsteadOfAPattern) {
    auto pattern = Pattern::compile("(unclosed");
    ASSERT_FALSE(pattern);
    EXPECT_NE(pattern.error().text.find("missing closing parenthesis"), std::string::npos)
        << pattern.error().text;
}

struct Case {
    const char* source;
    const char* text;
    bool expected;
};

TEST(Pattern, ClassesAnchorsAndCaseFoldingFollowUnicode) {
    const Case cases[] = {
        // `$` is the end of the text only, never before a final line feed; no multi-line mode.
        {"^abc$", "abc", true},
        {"^abc$", "abc\n", false},
        {"^b$", "a\nb", false},
        {"^a", "b\na", false},
        // \d is any decimal digit: Arabic-Indic, Devanagari and fullwidth digits count.
        {"^\\d+$", "\u0661\u0662\u0663", true},
        {"^\\d+$", "\u096A\u096B", true},
        {"^\\d+$", "\uFF11\uFF12", true},
        {"^\\d$", "\u00B2", false},  // superscript two is a number, not a decimal digit
        // \s is any white space: no-break space, em space, ideographic space.
        {"^a\\sb$", "a\u00A0b", true},
        {"^a\\sb$", "a\u2003b", true},
        {"^a\\sb$", "a\u3000b", true},
        {"^a\\Sb$", "a\u00A0b", false},
        // \b sees letters of every script as word characters.
        {"\\bAB\\b", "\u00E9AB", false},
        {"\\bAB\\b", "\u0416AB", false},
        {"\\bAB\\b", "(AB)", true},
        // (?i) folds beyond ASCII, including the Kelvin sign to k.
        {"^(?i)stra\u00DFe$", "STRA\u1E9EE", true},
        {"^(?i)[a-z]+$", "\u212A", true},
        {"^[a-z]+$", "\u212A", false},
        // One code point is one character, however many bytes it takes.
        {"^.$", "\u20AC", true},
        {"^.$", "\U0001F600", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matches(c.source, c.text), c.expected) << c.source << " on \"" << c.text << '"';
    }
}

TEST(Pattern, IllFormedBytesReadAsReplacementCharacters) {
    const std::string bad[] = {
        "\xff",              // never valid
        "a\xc3",             // truncated two-byte sequence
        "\xc0\xaf",          // overlong slash
        "\xed\xa0\x80",      // encoded surrogate
        "\xf4\x90\x80\x80",  // above U+10FFFF
        "\xf0\x9f\x98",      // truncated four-byte sequence
    };
    auto any = Pattern::compile("^[^/]*\uFFFD$");
    ASSERT_TRUE(any);
    for (const auto& text : bad) {
        Utf8Subject subject(text);
        EXPECT_TRUE(any->matches(subject)) << testing::PrintToString(text);
    }
}

TEST(Pattern, WellFormedTextIsMatchedInPlaceWithoutACopy) {
    std::string text = "caf\u00E9 cr\u00E8me";
    Utf8Subject subject(text);
    EXPECT_EQ(subject.text().data(), text.data());
}

TEST(Pattern, OneCompiledPatternServesManyThreadsAtOnce) {
    auto pattern = Pattern::compile("\\b\\d{3}-\\d{4}\\b");
    ASSERT_TRUE(pattern);
    std::vector<std::thread> threads;
    std::vector<int> hits(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                Utf8Subject yes("call 555-0199 now");
                Utf8Subject no("call 5550199 now");
                hits[t] += pattern->matches(yes) && !pattern->matches(no);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int h : hits) EXPECT_EQ(h, 500);
}

}  // namespace
}  // namespace fen
