#include <gtest/gtest.h>

#include "vault/hash.hpp"
#include "vault/key_slot.hpp"
#include "vault/test_bytes.hpp"

namespace fen {
namespace {

using test::sample_key;

// FIPS 180-4, SHA-256 example "abc".
constexpr const char* kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(ClipHash, PlainFormIsTheLetterAndTheSha256OfTheBytes) {
    KeySlot empty;
    EXPECT_EQ(clip_hash('t', "abc", empty), std::string("t:") + kAbcDigest);
    EXPECT_EQ(clip_hash('t', "abc", empty).size(), 66u);
    std::vector<uint8_t> rgba = {'a', 'b', 'c'};
    EXPECT_EQ(clip_hash('i', rgba, empty), std::string("i:") + kAbcDigest);
    EXPECT_EQ(sha256_hex(std::string_view("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(ClipHash, KeyedFormHashesTheKeyThenThePlainForm) {
    Key key = sample_key();
    KeySlot slot;
    slot.fill(key);
    std::string plain = std::string("t:") + kAbcDigest;
    std::string concatenated(key.begin(), key.end());
    concatenated += plain;

    std::string keyed = clip_hash('t', "abc", slot);
    EXPECT_EQ(keyed, "v:" + sha256_hex(concatenated));
    EXPECT_EQ(keyed.size(), 66u);
    EXPECT_EQ(keyed, clip_hash('t', "abc", slot)) << "same text, same key, same hash";
    EXPECT_EQ(keyed, keyed_hash(key, plain));
    EXPECT_NE(keyed, clip_hash('i', "abc", slot)) << "the kind letter is part of what is hashed";

    KeySlot other;
    other.fill(sample_key(9));
    EXPECT_NE(keyed, clip_hash('t', "abc", other));
}

TEST(KeySlot, FillsClearsAndRefills) {
    KeySlot slot;
    EXPECT_FALSE(slot.full());
    Key a = sample_key(1);
    slot.fill(a);
    ASSERT_TRUE(slot.full());
    EXPECT_TRUE(std::equal(a.begin(), a.end(), slot.key().begin()));
    slot.clear();
    EXPECT_FALSE(slot.full());
    EXPECT_EQ(clip_hash('t', "abc", slot), std::string("t:") + kAbcDigest);
    Key b = sample_key(100);
    slot.fill(b);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), slot.key().begin()));
}

}  // namespace
}  // namespace fen
