/*
 * Checks the sealed form that protects stored data: a 24-byte nonce, the ciphertext and a 16-byte
 * tag in one blob. Sealing is tested by opening again, by damaging blobs, and by taking one apart
 * with libsodium directly, so that the layout cannot drift unnoticed. The last test checks the
 * cipher underneath against a published example.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include "vault/seal.hpp"
#include "vault/test_bytes.hpp"

namespace fen {
namespace {

using test::bytes_of;
using test::from_hex;
using test::sample_key;

TEST(Seal, SamePlaintextTwiceGivesTwoBlobsThatBothOpen) {
    Key key = sample_key();
    std::string text = "the same words";
    auto a = seal(key, text);
    auto b = seal(key, text);
    EXPECT_NE(a, b);
    // The first 24 bytes are the nonce. It has to be new for each sealing, as the same key and
    // nonce used twice would give away how two texts relate.
    EXPECT_NE(std::vector<uint8_t>(a.begin(), a.begin() + 24), std::vector<uint8_t>(b.begin(), b.begin() + 24));
    // 24 bytes of nonce and 16 of tag are added: 14 characters become 54 bytes.
    EXPECT_EQ(a.size(), text.size() + 40);
    EXPECT_EQ(b.size(), text.size() + 40);
    EXPECT_EQ(unseal(key, a), bytes_of(text));
    EXPECT_EQ(unseal(key, b), bytes_of(text));
}

TEST(Seal, EmptyPlaintextGivesFortyBytesAndOpensToNothing) {
    Key key = sample_key();
    auto blob = seal(key, std::string_view());
    ASSERT_EQ(blob.size(), 40u);
    auto plain = unseal(key, blob);
    ASSERT_TRUE(plain) << plain.error().text;
    EXPECT_TRUE(plain->empty());
}

TEST(Seal, ShortBlobAnyChangedByteOrOtherKeyIsUndecryptable) {
    Key key = sample_key();
    auto blob = seal(key, std::string_view("secret text"));
    // Nothing, a single byte, a nonce alone, and one byte under the smallest whole blob.
    for (size_t length : {0, 1, 24, 39}) {
        std::vector<uint8_t> short_blob(length, 0);
        auto r = unseal(key, short_blob);
        ASSERT_FALSE(r) << length;
        EXPECT_EQ(r.error().text, "This item couldn't be decrypted");
    }
    // A 39-byte prefix of a real blob, too.
    EXPECT_FALSE(unseal(key, std::span<const uint8_t>(blob.data(), 39)));
    // The text has 11 bytes, so the blob has 51: nonce at 0 to 23, ciphertext at 24 to 34, tag at
    // 35 to 50. One flipped bit in any of them must make the opening fail.
    for (size_t i = 0; i < blob.size(); ++i) {
        auto changed = blob;
        changed[i] ^= 0x01;
        auto r = unseal(key, changed);
        ASSERT_FALSE(r) << "byte " << i;
        EXPECT_EQ(r.error().text, kUndecryptable);
    }
    EXPECT_FALSE(unseal(sample_key(2), blob));
}

TEST(Seal, BlobIsNonceThenCiphertextThenTagWithNoAssociatedData) {
    Key key = sample_key();
    std::string text = "layout check";
    auto blob = seal(key, text);
    std::vector<uint8_t> plain(text.size());
    // The tag is looked for right behind the ciphertext. Passing no associated data matters as
    // much as the offsets, since the tag covers it and would not match otherwise.
    ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_decrypt_detached(plain.data(), nullptr, blob.data() + 24, text.size(),
                                                                  blob.data() + 24 + text.size(), nullptr, 0,
                                                                  blob.data(), key.data()),
              0);
    EXPECT_EQ(plain, bytes_of(text));
}

// The AEAD test vector of draft-irtf-cfrg-xchacha-03, appendix A.3.1.
TEST(Seal, CipherMatchesThePublishedXChaCha20Poly1305Vector) {
    auto plaintext = bytes_of(
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would "
        "be it.");
    auto ad = from_hex("50515253c0c1c2c3c4c5c6c7");
    auto key = from_hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    auto nonce = from_hex("404142434445464748494a4b4c4d4e4f5051525354555657");
    auto ciphertext = from_hex(
        "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa6440bf3a82f4eda7e39ae64c6708c54"
        "c216cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff921f9664c97637da9768812f6"
        "15c68b13b52e");
    auto tag = from_hex("c0875924c1c7987947deafd8780acf49");
    ASSERT_EQ(ciphertext.size(), plaintext.size());
    // This test calls libsodium without going through seal, so it starts the library itself. A
    // result of 1 means it was already started, which is fine; only a negative one is a failure.
    ASSERT_EQ(sodium_init() >= 0, true);

    std::vector<uint8_t> opened(ciphertext.size());
    ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_decrypt_detached(opened.data(), nullptr, ciphertext.data(),
                                                                  ciphertext.size(), tag.data(), ad.data(), ad.size(),
                                                                  nonce.data(), key.data()),
              0);
    EXPECT_EQ(opened, plaintext);

    std::vector<uint8_t> sealed(plaintext.size());
    std::vector<uint8_t> mac(16);
    // The detached call takes the nonce from the caller, which the published example needs; seal
    // has no parameter for one.
    crypto_aead_xchacha20poly1305_ietf_encrypt_detached(sealed.data(), mac.data(), nullptr, plaintext.data(),
                                                        plaintext.size(), ad.data(), ad.size(), nullptr, nonce.data(),
                                                        key.data());
    EXPECT_EQ(sealed, ciphertext);
    EXPECT_EQ(mac, tag);
}

}  // namespace
}  // namespace fen
