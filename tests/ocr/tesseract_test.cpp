/*
 * Runs real recognition on a fixture picture and on pictures without words, then checks the
 * helpers around it: the listing and choosing of language packs and the tidying of raw text.
 * Recognised text is mostly compared after tidying, so that stray blank lines and marks don't
 * matter. The recognition tests need the English model in language_pack_dir(). A picture without
 * words must succeed with an empty text, while a language that can't be used must be an error, so
 * a caller can tell the two apart.
 */
#include <gtest/gtest.h>

#include "base/file.hpp"
#include "ocr/language_packs.hpp"
#include "ocr/tesseract_recogniser.hpp"
#include "ocr/tidy_text.hpp"
#include "store/png.hpp"

namespace fen {
namespace {

// A line of text rendered with DejaVu Sans (ImageMagick: 22 pt, black on white, 360×60).
Picture invoice_line() {
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so can't be used in a
    // function that returns a picture.
    auto bytes = read_file(std::string(FENNIMAR_TEST_FIXTURES) + "/ocr_invoice.png");
    EXPECT_TRUE(bytes) << bytes.error().text;
    auto picture = decode_png(*bytes);
    EXPECT_TRUE(picture) << picture.error().text;
    return *picture;
}

TEST(Tesseract, ReadsTheWordsOfARenderedLine) {
    TesseractRecogniser recogniser(language_pack_dir());
    auto text = recogniser.recognise(invoice_line(), {"eng"});
    ASSERT_TRUE(text) << text.error().text;
    EXPECT_EQ(tidy_recognised_text(*text), "Invoice 4711 overdue");
    // Once more after giving its memory back: it starts again by itself.
    recogniser.rest();
    text = recogniser.recognise(invoice_line(), {"eng"});
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("overdue"), std::string::npos);
}

TEST(Tesseract, PicturesWithoutWordsOrUnreadableGiveAnEmptyText) {
    // One recogniser serves all three cases, so anything left over from one picture would show in
    // the next.
    TesseractRecogniser recogniser(language_pack_dir());
    // Smooth colour gradients, as a photograph's sky or skin.
    Picture photo{320, 200, {}};
    for (uint32_t y = 0; y < photo.height; ++y) {
        // Red runs from 0 to 254 across the width, green from 120 to 169 and blue from 200 down to
        // 101 over the height, so there is no sharp edge to take for a letter.
        for (uint32_t x = 0; x < photo.width; ++x) {
            photo.rgba.insert(photo.rgba.end(), {static_cast<uint8_t>(x * 255 / photo.width),
                                                 static_cast<uint8_t>(120 + y / 4), static_cast<uint8_t>(200 - y / 2),
                                                 255});
        }
    }
    struct Case {
        const char* name;
        Picture picture;
    };
    // "short pixels" claims 10 by 10, which needs 400 bytes, but holds 7. The size must be checked
    // before the pixels are read.
    const Case cases[] = {
        {"photo-like", photo},
        {"nothing", Picture{0, 0, {}}},
        {"short pixels", Picture{10, 10, std::vector<uint8_t>(7)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto text = recogniser.recognise(c.picture, {"eng"});
        ASSERT_TRUE(text) << text.error().text;
        EXPECT_EQ(tidy_recognised_text(*text), "");
    }
}

TEST(Tesseract, AMissingLanguageIsAnErrorNotAnEmptyText) {
    TesseractRecogniser recogniser(language_pack_dir());
    // Asking for no language at all fails just as asking for an unknown one does.
    EXPECT_FALSE(recogniser.recognise(invoice_line(), {}));
    EXPECT_FALSE(recogniser.recognise(invoice_line(), {"xx_not_installed"}));
}

TEST(LanguagePacks, InstalledPacksAreTheModelFilesButOrientation) {
    auto packs = installed_language_packs(language_pack_dir());
    EXPECT_NE(std::find(packs.begin(), packs.end(), "eng"), packs.end());
    EXPECT_EQ(std::find(packs.begin(), packs.end(), "osd"), packs.end());
    // The result keeps the order of the first list and drops what the second lacks: "fra" goes,
    // and "eng" stays ahead of "deu".
    EXPECT_EQ(usable_languages({"fra", "eng", "deu"}, {"deu", "eng"}), (std::vector<std::string>{"eng", "deu"}));
    EXPECT_TRUE(installed_language_packs("/nonexistent").empty());
}

TEST(TidyText, KeepsLinesWithWordsOnly) {
    struct Case {
        const char* raw;
        const char* tidy;
    };
    // Lines holding only dashes, bars or blanks vanish, as do empty lines and the form feed. A
    // byte that isn't valid UTF-8 (0xff) becomes the replacement character U+FFFD, while the valid
    // two-byte é is kept.
    const Case cases[] = {
        {"Hello world\n\nSecond block \n\f", "Hello world\nSecond block"},
        {"  — ~ \n| |\nReal line", "Real line"},
        {"", ""},
        {"caf\xc3\xa9 \xff ok", "caf\xc3\xa9 \xef\xbf\xbd ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(tidy_recognised_text(c.raw), c.tidy) << c.raw;
}

}  // namespace
}  // namespace fen
