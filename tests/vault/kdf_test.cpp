#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "vault/kdf.hpp"
#include "vault/test_bytes.hpp"

namespace fen {
namespace {

using test::bytes_of;
using test::to_hex;

// Expected keys made once with the reference Argon2 command-line tool, e.g.
//   printf '%s' 'password' | argon2 'somesalt16bytes!' -id -t 2 -k 19456 -p 1 -l 32 -r
struct Fixture {
    const char* passphrase;
    const char* salt;
    uint32_t m_cost;
    uint32_t t_cost;
    const char* key_hex;
};

const Fixture kFixtures[] = {
    // The costs of every record we write.
    {"password", "somesalt16bytes!", 19456, 2, "b4f5c0f0a45a331503aa85453a4cf9a9c7a2cac6a688c48bc41adc0b9b00b66a"},
    // UTF-8 bytes as typed; 10 KiB rounds down to 8 blocks yet still differs from 8 KiB,
    // because the stated memory cost enters the hash.
    {"Crème brûlée naïve", "fennimar-salt-16", 10, 1, "be6b3b3ca3ca4234fad1177bc84e1864a6fdb9772a4e8049f4ff7c0c0882b9d1"},
    {"Crème brûlée naïve", "fennimar-salt-16", 8, 1, "92f6ec74545a7c1030107182a4d273d552f2f8e3a669d543ea536133b3856ef2"},
    {"Crème brûlée naïve", "fennimar-salt-16", 4096, 3, "e3620f50d1f24306f1e28900ab6ce0f3a3f3fc5def9169b1ebc23083c53fd76c"},
    // No trimming.
    {"  padded passphrase  ", "fennimar-salt-16", 64, 1, "33d3784378444d36c57115a6834abd224c2f09b7bce2ccfd112f1482dc6e6df6"},
    {"padded passphrase", "fennimar-salt-16", 64, 1, "26683021b01ef0cad7b6847c72e9ed528ac3b9a9947e1b0ec34b58a55c274f99"},
};

TEST(DeriveKek, MatchesTheReferenceArgon2idTool) {
    for (const Fixture& f : kFixtures) {
        auto kek = derive_kek(f.passphrase, bytes_of(f.salt), f.m_cost, f.t_cost);
        ASSERT_TRUE(kek) << f.passphrase << ": " << kek.error().text;
        EXPECT_EQ(to_hex(*kek), f.key_hex) << f.passphrase << " m=" << f.m_cost << " t=" << f.t_cost;
    }
}

TEST(DeriveKek, UnusableSaltOrCostsFailWithoutRunning) {
    constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
    struct Case {
        size_t salt_bytes;
        uint32_t m_cost;
        uint32_t t_cost;
    };
    const Case cases[] = {
        {0, 19456, 2},
        {4, 19456, 2},
        // Argon2id takes 8 to 15 bytes, libsodium's interface only 16.
        {8, 19456, 2},
        {15, 19456, 2},
        {17, 19456, 2},
        {16, 0, 2},
        {16, 7, 2},
        {16, 19456, 0},
        {16, kMaxMemoryKiB + 1, 1},
        {16, kMax, 2},
        {16, 19456, kMax},
        {16, kMaxMemoryKiB, 5},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> salt(c.salt_bytes, 0x5a);
        EXPECT_FALSE(kdf_params_usable(c.salt_bytes, c.m_cost, c.t_cost));
        auto kek = derive_kek("correct horse", salt, c.m_cost, c.t_cost);
        EXPECT_FALSE(kek) << c.salt_bytes << " " << c.m_cost << " " << c.t_cost;
    }
}

TEST(DeriveKek, AcceptsTheEdgesOfTheRange) {
    EXPECT_TRUE(kdf_params_usable(16, 8, 1));
    EXPECT_TRUE(kdf_params_usable(16, 19456, 2));
    EXPECT_TRUE(kdf_params_usable(16, kMaxMemoryKiB, 4));
    EXPECT_TRUE(kdf_params_usable(16, 8, kMaxWorkKiB / 8));
    EXPECT_FALSE(kdf_params_usable(16, 8, kMaxWorkKiB / 8 + 1));
}

}  // namespace
}  // namespace fen
