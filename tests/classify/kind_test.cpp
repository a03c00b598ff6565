#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classify/kind.hpp"

namespace fen {
namespace {

struct Case {
    std::string text;
    std::string_view kind;
};

void expect_kinds(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(kind_name(detect_kind(c.text)), c.kind) << testing::PrintToString(c.text);
    }
}

TEST(KindName, EveryKindRoundTripsThroughItsStoredName) {
    const std::pair<ClipKind, std::string_view> all[] = {
        {ClipKind::Text, "text"},   {ClipKind::Link, "link"},     {ClipKind::Email, "email"},
        {ClipKind::Color, "color"}, {ClipKind::Number, "number"}, {ClipKind::Code, "code"},
        {ClipKind::Path, "path"},   {ClipKind::Image, "image"},
    };
    for (const auto& [kind, name] : all) {
        EXPECT_EQ(kind_name(kind), name);
        EXPECT_EQ(kind_from_name(name), kind) << name;
    }
    EXPECT_EQ(kind_from_name("Text"), std::nullopt);
    EXPECT_EQ(kind_from_name("links"), std::nullopt);
    EXPECT_EQ(kind_from_name(""), std::nullopt);
}

TEST(DetectKind, EmptyTextIsText) { EXPECT_EQ(detect_kind(""), ClipKind::Text); }

TEST(DetectKind, LinksNeedASchemeOrAWwwHostAndNoWhiteSpace) {
    expect_kinds({
        {"https://example.com/search?q=clip+board&lang=en#top", "link"},
        {"http://localhost:8080", "link"},
        {"HTTPS://EXAMPLE.COM/Path", "link"},
        {"ftp://files.example.org/pub/fennimar.tar.gz", "link"},
        {"https://example.com/caf\u00E9", "link"},
        {"www.example.com", "link"},
        {"WWW.Example.co.uk/a/b?c=d", "link"},
        {"www.my-site.org/", "link"},
        {"example.com", "text"},
        {"www.example", "text"},
        {"www.example.com/a b", "text"},
        {"https://example.com/a b", "text"},
        {"https://example.com/a\u00A0b", "text"},
        {"https://example.com/a\u2003b", "text"},
        {"https://", "text"},
        {"mailto://x", "text"},
        {"file:///etc/hosts", "text"},
        {"see https://example.com", "text"},
    });
}

TEST(DetectKind, EmailsWithOrWithoutMailtoInAnyCase) {
    expect_kinds({
        {"ann.lee+clips@example.co.uk", "email"},
        {"mailto:ann@example.com", "email"},
        {"MAILTO:Ann.Lee@Example.COM", "email"},
        {"first_last%dept@mail-1.example.org", "email"},
        {"ann@example", "text"},
        {"ann@example.c", "text"},
        {"ann@@example.com", "text"},
        {"ann lee@example.com", "text"},
        {"@example.com", "text"},
    });
}

TEST(DetectKind, CssColoursInTheirHexRgbAndHslForms) {
    expect_kinds({
        {"#fff", "color"},
        {"#FfFa", "color"},
        {"#1a2b3c", "color"},
        {"#1A2B3C80", "color"},
        {"rgb(255, 128, 0)", "color"},
        {"RGB(255,128,0)", "color"},
        {"rgba( 0 , 0 , 0 , 0.5 )", "color"},
        {"rgb(10, 20, 30, .25)", "color"},
        {"hsl(210deg, 50%, 40%)", "color"},
        {"HSLA(210, 50%, 40%, 0.3)", "color"},
        // Unicode digits and spaces count where the pattern says \d and \s.
        {"rgb(\u0662\u0665\u0665, \uFF11\uFF12\uFF18, 0)", "color"},
        {"rgb(255,\u00A0128,\u20030)", "color"},
        {"#12345", "text"},
        {"#1234567", "text"},
        {"#ggg", "text"},
        {"fff", "text"},
        {"rgb(255, 128)", "text"},
        {"rgb(1000, 0, 0)", "text"},
        {"hsl(210, 50, 40)", "text"},
        {"rgb (1, 2, 3)", "text"},
    });
}

TEST(DetectKind, NumbersWithSignsCurrenciesGroupingAndPercent) {
    expect_kinds({
        {"42", "number"},
        {"1,234,567.89", "number"},
        {"-42", "number"},
        {"+3.5", "number"},
        {"$ 1,200", "number"},
        {"\u20AC12.50", "number"},
        {"\u00A3 3", "number"},
        {"\u20A6 5000", "number"},
        {"\u00A5100", "number"},
        {"-$5", "number"},
        {"12.5%", "number"},
        {"45 %", "number"},
        {"1 000 000", "number"},
        {"1\u00A0000\u2003000", "number"},
        {"\u0661\u0662\u0663\u0664", "number"},
        {"\uFF11\uFF12\uFF13", "number"},
        {"4242 4242 4242 4241", "number"},
        {"1.2.3", "text"},
        {"192.168.0.1", "text"},
        {"1e5", "text"},
        {"12abc", "text"},
        {"-", "text"},
        {"\u20AC", "text"},
        {".5", "text"},
        {"$$5", "text"},
        {"5 $", "text"},
        {"12%%", "text"},
        {"\u00B2", "text"},
    });
}

TEST(DetectKind, WindowsAndUnixPaths) {
    expect_kinds({
        {"C:\\Users\\Ann\\Documents\\report 2024.docx", "path"},
        {"d:\\", "text"},
        {"d:\\x", "path"},
        {"\\\\server\\share\\file.txt", "path"},
        {"C:\\bad|name.txt", "text"},
        {"C:\\what?", "text"},
        {"C:/Users/Ann", "text"},
        {"~/projects/fennimar", "path"},
        {"~/notes", "path"},
        {"/usr/local/bin", "path"},
        {"/home/ann/Documents/caf\u00E9.txt", "path"},
        {"/etc", "text"},
        {"/usr/", "text"},
        {"~", "text"},
        {"/usr/local/my file", "text"},
        {"/usr/local/my\u00A0file", "text"},
    });
}

TEST(DetectKind, OnlyShortSingleLinesAreTriedAgainstThePatterns) {
    std::string link = "https://example.com/";
    std::string just_short = link + std::string(2047 - link.size(), 'a');
    std::string just_long = link + std::string(2048 - link.size(), 'a');
    ASSERT_EQ(just_short.size(), 2047u);
    EXPECT_EQ(detect_kind(just_short), ClipKind::Link);
    EXPECT_EQ(detect_kind(just_long), ClipKind::Text);
    EXPECT_EQ(detect_kind(std::string(2047, '7')), ClipKind::Number);
    EXPECT_EQ(detect_kind(std::string(2048, '7')), ClipKind::Text);
    EXPECT_EQ(detect_kind("/usr/" + std::string(2043, 'b')), ClipKind::Text);

    expect_kinds({
        {"https://example.com\nhttps://example.org", "text"},
        {"https://example.com\r\nsecond line", "text"},
        {"ann@example.com\nbob@example.com", "text"},
        {"42\n43", "text"},
    });
    // A long line still gets the code score.
    EXPECT_EQ(detect_kind("const s = '" + std::string(3000, 'x') + "';"), ClipKind::Code);
}

std::string repeat(std::string_view piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(DetectKind, LongestPatternTextsStillMatchAndLongFailuresEndAsText) {
    // Just under the length limit: the patterns must still find these matches in full...
    expect_kinds({
        {"www." + repeat("ab.", 680) + "com", "link"},
        {repeat("a.", 500) + "a@" + repeat("b.", 520) + "org", "email"},
        {"rgb(" + repeat(" ", 2000) + "1, 2, 3)", "color"},
        {repeat("1, ", 680) + "1", "number"},
        {"C:\\" + repeat("dir\\", 500), "path"},
        {repeat("/a", 1023), "path"},
        {"~" + repeat("/", 2040) + "x", "path"},
        {"~/" + repeat("a", 2040), "path"},
        // ...and these near misses, which fail only at their last character, must end as text.
        {repeat("/a", 1020) + " x", "text"},
        {repeat("/", 2040) + " x", "text"},
        {"~" + repeat("/a/", 680) + "\t", "text"},
        {"www." + repeat("a.", 1000) + " ", "text"},
        {repeat("a.", 500) + "a@" + repeat("b.", 520) + "o", "text"},
        {"1" + repeat(" ", 2000) + "x", "text"},
    });
}

TEST(DetectKind, CodeScoreWeighsEndingsIndentationAndPrefixes) {
    expect_kinds({
        // One line needs a score of 4.
        {"const total = items.length;", "code"},
        {"doSomething(a, b);", "text"},
        {"let total = 0", "text"},
        {"def main():", "code"},
        {"def main", "text"},
        {"\n\tlet total = 0\n", "text"},
        {"\n\tlet total = 0;\n", "code"},
        {"fn main() {", "code"},
        {"SELECT * FROM clips;", "code"},
        {"Select * from clips;", "text"},
        {"letter;", "text"},
        {"format();", "text"},
        {"#include <stdio.h>", "text"},
        // Two or more lines need more points than lines.
        {"a();\nb();\nc();", "code"},
        {"a();\nb", "text"},
        {"a();\n    b", "code"},
        {"a();\n   b", "text"},
        {"if (ready)\n\tgo()\n\tstop()", "code"},
        {"if (ready)\n go()\n stop()", "text"},
        {"items.map(x =>\n    x * 2)", "code"},
        {"#include <stdio.h>\nint main() {\n    return 0;\n}", "code"},
        {"<div class=\"note\">\n  <p>Hi</p>\n</div>", "code"},
        {"import os\nimport sys", "code"},
        {"package main\n\nimport \"fmt\"", "code"},
        {"async function load() {\n  await go();\n}", "code"},
        {"pub fn run() -> i32 {\n    0\n}", "code"},
        // Blank and white-space-only lines are not counted.
        {"first();\n\n\n\nsecond();\n", "code"},
        {"first();\r\n\r\n\u00A0\r\nsecond();\r\n", "code"},
        {"x;\n \n\t\n\u2003\ny;", "code"},
        // Prose stays text, even with a colon or a semicolon here and there.
        {"Dear Ann,\nthe meeting moves to Tuesday; bring the slides.\nThanks, Bob", "text"},
        {"Shopping list:\n- milk\n- bread\n- eggs", "text"},
        {"Ingredients:\n    flour\n    sugar", "text"},
        {"\n\n", "text"},
    });
}

TEST(DetectKind, IllFormedUtf8NeverCrashesAndReadsAsReplacementCharacters) {
    expect_kinds({
        {"\xff\xfe\xfd", "text"},
        {"https://example.com/\xc3", "link"},
        {"/home/ann/\xed\xa0\x80.txt", "path"},
        {"12\xff", "text"},
        {"const x = \"\xf0\x9f\x98\";", "code"},
        {"a();\n\xc0\xaf\n\tb();", "code"},
        {std::string("x\0y", 3), "text"},
    });
}

}  // namespace
}  // namespace fen
