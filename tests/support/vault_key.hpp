#pragma once
// The vault turned on without Argon2id: a record and a data key of the test's own, for tests
// of what the store does while the vault is on rather than of turning it on.
#include <gtest/gtest.h>

#include <cstdint>

#include "store/store.hpp"
#include "store/vault_state.hpp"

namespace fen::fixture {

// A data key whose bytes count up from `seed`; tests that need two keys give two seeds.
inline Key test_key(uint8_t seed) {
    Key key{};
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(seed + i);
    return key;
}

// A vault record and its key in the slot, as an unlocked vault has them (nothing is sealed).
inline void unlock(Store& s, const Key& key) {
    ASSERT_TRUE(save_vault_record(s.db, VaultRecord{"c2FsdHNhbHRzYWx0c2FsdA==", "AAAA", 19456, 2}));
    s.key.fill(key);
}

}  // namespace fen::fixture
