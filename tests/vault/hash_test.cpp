/*
 * Pins the form of clip hashes, which have to stay the same for stored ones to match. An empty key
 * slot gives the kind letter and the SHA-256 of the content; a full one hashes the key followed by
 * that plain form. The digest code is compared with libsodium's, and the slot is followed through
 * filling, clearing and refilling.
 */
#include <gtest/gtest.h>

#include <sodium.h>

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
    // Two characters of prefix and 64 hex digits; the keyed form has the same length.
    EXPECT_EQ(clip_hash('t', "abc", empty).size(), 66u);
    std::vector<uint8_t> rgba = {'a', 'b', 'c'};
    EXPECT_EQ(clip_hash('i', rgba, empty), std::string("i:") + kAbcDigest);
    EXPECT_EQ(sha256_hex(std::string_view("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Hashes stored by earlier versions (libsodium's SHA-256) must keep matching: every length
// around the 64-byte block and a picture's worth of bytes give libsodium's digest.
TEST(ClipHash, DigestsMatchLibsodiumsAtEveryBlockBoundaryAndForLargeInput) {
    std::vector<uint8_t> bytes(1920 * 1080 * 4);
    // Takes bits 13 to 20 of the product, so neighbouring blocks differ and a block skipped or
    // read twice would change the digest.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    std::vector<size_t> lengths = {bytes.size(), 1000003};
    // Padding takes at least 9 bytes, so 55 is the last length that fits one block and 56 needs a
    // second; 119 and 120 are the same edge one block on.
    for (size_t n = 0; n <= 130; ++n) lengths.push_back(n);
    for (size_t n : lengths) {
        uint8_t expected[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(expected, bytes.data(), n);
        std::string hex;
        for (uint8_t b : expected) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
        ASSERT_EQ(sha256_hex(std::span<const uint8_t>(bytes.data(), n)), hex) << n << " bytes";
    }
}

TEST(ClipHash, KeyedFormHashesTheKeyThenThePlainForm) {
    Key key = sample_key();
    KeySlot slot;
    slot.fill(key);
    std::string plain = std::string("t:") + kAbcDigest;
    // The key goes in as raw bytes, not as hex.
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

TEST(ClipHash, FromADigestWorkedOutBeforeItIsTheSameInBothForms) {
    KeySlot empty, full;
    full.fill(sample_key());
    for (const KeySlot* slot : {&empty, &full}) {
        // The caller may have only the digest, yet the result must equal that of hashing the
        // content itself, with and without a key.
        EXPECT_EQ(clip_hash_of_digest('i', kAbcDigest, *slot), clip_hash('i', "abc", *slot)) << slot->full();
        EXPECT_EQ(clip_hash_of_digest('t', sha256_hex("abc"), *slot), clip_hash('t', "abc", *slot)) << slot->full();
    }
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
    // A cleared slot has to bring back the plain form, not go on hashing with the old key.
    EXPECT_EQ(clip_hash('t', "abc", slot), std::string("t:") + kAbcDigest);
    Key b = sample_key(100);
    slot.fill(b);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), slot.key().begin()));
}

}  // namespace
}  // namespace fen
