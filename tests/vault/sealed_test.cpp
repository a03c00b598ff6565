/*
 * Checks the JSON form that a clip's text and preview take before sealing, and the way back from a
 * sealed blob to both strings. The first tests use the JSON writer and reader alone; the others go
 * through seal_content and open_sealed. Each of those builds its own key and blob, so the tests
 * share no state.
 */
#include <gtest/gtest.h>

#include "vault/seal.hpp"
#include "vault/sealed.hpp"
#include "vault/test_bytes.hpp"

namespace fen {
namespace {

using test::sample_key;

TEST(SealedJson, WritesTextThenPreviewCompactly) {
    EXPECT_EQ(write_sealed_json("line one\n\"two\"", "line one"), R"({"text":"line one\n\"two\"","preview":"line one"})");
    EXPECT_EQ(write_sealed_json("", "Picture 3×2"), "{\"text\":\"\",\"preview\":\"Picture 3×2\"}");
}

TEST(SealedJson, ReadsBothStringsInAnyOrderAndRejectsEverythingElse) {
    EXPECT_EQ(read_sealed_json(R"({"preview":"p","text":"t","extra":1})"), (SealedContent{"t", "p"}));
    // Nested members named alike don't count; a repeated member counts as its last value.
    EXPECT_EQ(read_sealed_json(R"({"extra":{"text":"x","preview":["y"]},"text":1,"text":"t","preview":"p"})"),
              (SealedContent{"t", "p"}));
    // One case for each reason to refuse: a missing member, a wrong type, a repeated member whose
    // last value is wrong, a top level that isn't an object, broken or trailing input, and
    // ill-formed UTF-8.
    for (const char* text :
         {R"({"text":"t"})", R"({"preview":"p"})", R"({"text":null,"preview":"p"})", R"({"text":"t","preview":5})",
          R"({"text":"t","preview":{}})", R"({"text":"t","preview":"p","text":[]})", R"(["t","p"])", R"("t")", "",
          "{", R"({"text":"t","preview":"p"} x)", "{\"text\":\"\xff\",\"preview\":\"p\"}"}) {
        EXPECT_FALSE(read_sealed_json(text)) << text;
    }
}

TEST(SealedContent, SealsAndOpensWithTheDataKey) {
    Key key = sample_key();
    std::string text = "Grüße, 世界 🌍\r\nsecond line";
    auto blob = seal_content(key, text, "Grüße, 世界 🌍");
    auto plain = unseal(key, blob);
    ASSERT_TRUE(plain);
    EXPECT_EQ(std::string(plain->begin(), plain->end()), write_sealed_json(text, "Grüße, 世界 🌍"));
    EXPECT_EQ(open_sealed(key, blob), (SealedContent{text, "Grüße, 世界 🌍"}));
}

TEST(SealedContent, BlobThatDoesNotOpenOrReadIsUndecryptable) {
    Key key = sample_key();
    auto blob = seal_content(key, "t", "p");
    // In order: another key, a blob one byte short, a body that opens but isn't JSON, and JSON
    // without a preview. The caller gets the same message for all four.
    const std::vector<uint8_t> cases[] = {
        seal(sample_key(7), std::string_view(R"({"text":"t","preview":"p"})")),
        std::vector<uint8_t>(blob.begin(), blob.end() - 1),
        seal(key, std::string_view("plain snippet body")),
        seal(key, std::string_view(R"({"text":"t"})")),
    };
    for (const auto& c : cases) {
        auto r = open_sealed(key, c);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text, kUndecryptable);
    }
}

TEST(SealedContent, IllFormedUtf8IsReplacedRatherThanFailing) {
    Key key = sample_key();
    auto opened = open_sealed(key, seal_content(key, "bad \xff byte", "p"));
    ASSERT_TRUE(opened);
    // The reader refuses a raw 0xff, so the replacement has to happen while sealing; ef bf bd is
    // U+FFFD in UTF-8.
    EXPECT_EQ(opened->text, "bad \xef\xbf\xbd byte");
}

}  // namespace
}  // namespace fen
