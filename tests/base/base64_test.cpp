#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base64.hpp"

namespace fen {
namespace {

std::vector<uint8_t> bytes_of(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// RFC 4648, section 10.
TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (auto [plain, encoded] : vectors) {
        EXPECT_EQ(base64_encode(bytes_of(plain)), encoded);
        EXPECT_EQ(base64_decode(encoded), bytes_of(plain)) << encoded;
    }
}

TEST(Base64, UsesTheStandardAlphabetForEveryByte) {
    std::vector<uint8_t> all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
    std::string text = base64_encode(all);
    EXPECT_NE(text.find('+'), std::string::npos);
    EXPECT_NE(text.find('/'), std::string::npos);
    EXPECT_EQ(base64_decode(text), all);
}

TEST(Base64, RejectsAnythingButCanonicalPaddedText) {
    for (const char* text : {"Zg", "Zg=", "Zm8", "Zg===", "Z===", "Zm9v Zm9v", "Zm9v\n", "Zm-_", "Zm9v!", "Zh==",
                             "=Zg=", "Zg==Zg=="}) {
        EXPECT_FALSE(base64_decode(text)) << text;
    }
    EXPECT_FALSE(base64_decode(std::string_view("Zm9v\0", 5)));
}

}  // namespace
}  // namespace fen
