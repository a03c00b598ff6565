/*
 * Follows a vault record from making it, through its JSON text, to getting the data key back with
 * a passphrase. The record holds a salt, the data key sealed under a key derived from the
 * passphrase, and the costs of that derivation. Reading judges only the shape of the JSON; whether
 * salt and costs can be used shows when the key is unwrapped. The tests also keep a wrong
 * passphrase apart from a damaged record, since the two give different errors.
 */
#include <gtest/gtest.h>

#include <limits>

#include "base/base64.hpp"
#include "vault/kdf.hpp"
#include "vault/record.hpp"
#include "vault/seal.hpp"
#include "vault/test_bytes.hpp"

namespace fen {
namespace {

using test::sample_key;

// Cheap costs keep the unwrap tests quick; one test uses the real ones.
constexpr uint32_t kCheapMemory = 64;
constexpr uint32_t kCheapPasses = 1;

VaultRecord cheap_record(std::string_view passphrase, const Key& key) {
    auto record = make_vault_record(passphrase, key, kCheapMemory, kCheapPasses);
    EXPECT_TRUE(record) << record.error().text;
    return *record;
}

TEST(VaultRecordJson, WritesTheFourKeysInOrderAndReadsThemBack) {
    VaultRecord record{"c2FsdHNhbHRzYWx0c2FsdA==", "d3JhcHBlZA==", 19456, 2};
    std::string json = write_vault_record(record);
    // Compared as exact text, so the order of the keys and the absence of spaces are part of the
    // form.
    EXPECT_EQ(json, R"({"salt":"c2FsdHNhbHRzYWx0c2FsdA==","wrapped":"d3JhcHBlZA==","m_cost":19456,"t_cost":2})");
    EXPECT_EQ(read_vault_record(json), record);
}

TEST(VaultRecordJson, ReadsAnyKeyOrderLayoutExtrasAndTheFullCostRange) {
    auto r = read_vault_record(
        "{ \"t_cost\": 4294967295, \"m_cost\": 0,\n \"wrapped\": \"w\", \"salt\": \"s\","
        " \"note\": {\"a\": 1, \"a\": 2} }");
    ASSERT_TRUE(r);
    // Costs of 0 and of the largest 32-bit value are read as they stand, though unwrapping refuses
    // them. The repeated "a" inside "note" does no harm, as only repeats at the top level count.
    EXPECT_EQ(*r, (VaultRecord{"s", "w", 0, std::numeric_limits<uint32_t>::max()}));
}

TEST(VaultRecordJson, MissingRepeatedOrWrongTypedKeysAreUnreadable) {
    // Repeats are refused even for the unknown key "x". Costs must be written as whole numbers, so
    // 8.0 fails like 8.5, and 4294967296 is one more than 32 bits hold. The last text has a byte
    // that is not valid UTF-8.
    const char* texts[] = {
        R"({"wrapped":"w","m_cost":8,"t_cost":1})",
        R"({"salt":"s","m_cost":8,"t_cost":1})",
        R"({"salt":"s","wrapped":"w","t_cost":1})",
        R"({"salt":"s","wrapped":"w","m_cost":8})",
        R"({"salt":"s","salt":"s","wrapped":"w","m_cost":8,"t_cost":1})",
        R"({"salt":"s","wrapped":"w","m_cost":8,"t_cost":1,"m_cost":8})",
        R"({"salt":"s","wrapped":"w","m_cost":8,"t_cost":1,"x":0,"x":0})",
        R"({"salt":1,"wrapped":"w","m_cost":8,"t_cost":1})",
        R"({"salt":"s","wrapped":null,"m_cost":8,"t_cost":1})",
        R"({"salt":"s","wrapped":["w"],"m_cost":8,"t_cost":1})",
        R"({"salt":"s","wrapped":"w","m_cost":"8","t_cost":1})",
        R"({"salt":"s","wrapped":"w","m_cost":-1,"t_cost":1})",
        R"({"salt":"s","wrapped":"w","m_cost":8.0,"t_cost":1})",
        R"({"salt":"s","wrapped":"w","m_cost":8.5,"t_cost":1})",
        R"({"salt":"s","wrapped":"w","m_cost":4294967296,"t_cost":1})",
        R"({"salt":"s","wrapped":"w","m_cost":8,"t_cost":true})",
        R"([{"salt":"s","wrapped":"w","m_cost":8,"t_cost":1}])",
        R"({"salt":"s","wrapped":"w","m_cost":8,"t_cost":1} trailing)",
        R"({"salt":"s","wrapped":"w","m_cost":8,"t_cost":1)",
        "\"vault\"",
        "",
        "{\"salt\":\"\xff\",\"wrapped\":\"w\",\"m_cost\":8,\"t_cost\":1}",
    };
    for (const char* text : texts) EXPECT_FALSE(read_vault_record(text)) << text;
}

TEST(MakeVaultRecord, NewRecordHoldsA16ByteSaltAndA72ByteBlob) {
    Key key = sample_key();
    auto record = make_vault_record("a good passphrase", key, 19456, 2);
    ASSERT_TRUE(record) << record.error().text;
    EXPECT_EQ(record->m_cost, 19456u);
    EXPECT_EQ(record->t_cost, 2u);
    EXPECT_EQ(record->salt.size(), 24u);
    // Base64 turns 3 bytes into 4 characters, so 72 bytes give 96, and the 16 bytes of salt are
    // padded to 24. The 72 are a nonce of 24, the key of 32 and a tag of 16.
    EXPECT_EQ(record->wrapped.size(), 96u);
    EXPECT_EQ(base64_decode(record->salt)->size(), 16u);
    EXPECT_EQ(base64_decode(record->wrapped)->size(), 72u);
    EXPECT_EQ(unwrap_data_key(*record, "a good passphrase"), key);

    auto again = make_vault_record("a good passphrase", key, 19456, 2);
    ASSERT_TRUE(again);
    EXPECT_NE(again->salt, record->salt) << "fresh salt each time";
}

TEST(MakeVaultRecord, UnusableCostsFailInsteadOfWritingARecord) {
    EXPECT_FALSE(make_vault_record("a good passphrase", sample_key(), 0, 2));
    EXPECT_FALSE(make_vault_record("a good passphrase", sample_key(), 19456, 0));
}

TEST(UnwrapDataKey, RightPassphraseGivesTheKeyAndAWrongOneDoesNot) {
    Key key = sample_key();
    VaultRecord record = cheap_record("Crème brûlée", key);
    EXPECT_EQ(unwrap_data_key(record, "Crème brûlée"), key);
    // Missing accents, a trailing space, nothing at all and another case: the passphrase is
    // neither trimmed nor folded before use.
    for (const char* wrong : {"Creme brulee", "Crème brûlée ", "", "crème brûlée"}) {
        auto r = unwrap_data_key(record, wrong);
        ASSERT_FALSE(r) << wrong;
        EXPECT_EQ(r.error(), VaultError::WrongPassphrase);
    }
}

TEST(UnwrapDataKey, UsesTheRecordsOwnCosts) {
    Key key = sample_key();
    VaultRecord record = cheap_record("passphrase", key);
    VaultRecord other_costs = record;
    // Twice the memory is still a usable cost, so the derivation runs and gives another key. The
    // blob then fails to open, which cannot be told from a wrong passphrase.
    other_costs.m_cost = kCheapMemory * 2;
    EXPECT_EQ(unwrap_data_key(other_costs, "passphrase").error(), VaultError::WrongPassphrase);
}

TEST(UnwrapDataKey, DamagedRecordsAreUndecryptableNeverACrash) {
    Key key = sample_key();
    VaultRecord good = cheap_record("passphrase", key);
    // Changes a copy, so each case differs from the good record in one field and its error comes
    // from that field.
    auto with = [&](auto change) {
        VaultRecord r = good;
        change(r);
        return r;
    };
    // A plaintext that is not 32 bytes long, sealed under the right key-encryption key.
    auto salt = *base64_decode(good.salt);
    // The same derivation the record went through, so the blob sealed with this key does open and
    // only the length of what is inside can be refused.
    auto kek = *derive_kek("passphrase", salt, kCheapMemory, kCheapPasses);
    std::string short_key(31, 'k');

    // Some cases fail in decoding the Base64, some on costs that cannot be used. The salts of 4
    // and 15 bytes decode well and fail on their length. None may be reported as a wrong
    // passphrase, because the one given is right.
    const VaultRecord cases[] = {
        with([](VaultRecord& r) { r.salt = "not base64!"; }),
        with([](VaultRecord& r) { r.salt.pop_back(); }),
        with([](VaultRecord& r) { r.wrapped = "@@@@"; }),
        with([](VaultRecord& r) { r.wrapped += " "; }),
        with([](VaultRecord& r) { r.m_cost = 0; }),
        with([](VaultRecord& r) { r.t_cost = 0; }),
        with([](VaultRecord& r) { r.m_cost = std::numeric_limits<uint32_t>::max(); }),
        with([](VaultRecord& r) { r.t_cost = std::numeric_limits<uint32_t>::max(); }),
        with([](VaultRecord& r) { r.salt = "AAECAw=="; }),                      // 4 bytes
        with([](VaultRecord& r) { r.salt = "AAECAwQFBgcICQoLDA0O"; }),          // 15 bytes
        with([&](VaultRecord& r) { r.wrapped = base64_encode(seal(kek, short_key)); }),
    };
    for (const VaultRecord& r : cases) {
        auto result = unwrap_data_key(r, "passphrase");
        ASSERT_FALSE(result) << write_vault_record(r);
        EXPECT_EQ(result.error(), VaultError::Undecryptable) << write_vault_record(r);
    }
}

TEST(UnwrapDataKey, AShortWrappedBlobIsAWrongPassphrase) {
    // The order of checks puts the failed opening before the length check.
    VaultRecord record = cheap_record("passphrase", sample_key());
    // One byte less than the 40 of nonce and tag that even an empty plaintext needs. It is valid
    // Base64 and the salt and costs are good, so the failure comes only at the opening.
    record.wrapped = base64_encode(std::vector<uint8_t>(39, 0));
    EXPECT_EQ(unwrap_data_key(record, "passphrase").error(), VaultError::WrongPassphrase);
}

TEST(VaultError, MessagesAreTheSentencesShownToTheUser) {
    EXPECT_STREQ(vault_error_message(VaultError::WrongPassphrase), "That passphrase isn't right");
    EXPECT_STREQ(vault_error_message(VaultError::PassphraseTooShort), "The passphrase needs at least 8 characters");
    EXPECT_STREQ(vault_error_message(VaultError::Undecryptable), "This item couldn't be decrypted");
    // The conversion to a general error has to carry the same sentence.
    EXPECT_EQ(to_error(VaultError::WrongPassphrase).text, "That passphrase isn't right");
}

}  // namespace
}  // namespace fen
