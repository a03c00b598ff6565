/*
 * Checks how the vault's state is derived from two things: the 'vault' row of the settings table
 * and the key slot held in the Store. No readable row means Off, whatever the reason; a readable
 * row means Locked while the slot is empty and Unlocked once it is filled. The fixture gives each
 * test a freshly opened store.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "store/store.hpp"
#include "store/vault_state.hpp"
#include "support/temp_dir.hpp"
#include "vault/test_bytes.hpp"

namespace fen {
namespace {

using test::sample_key;

class VaultRow : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = open_store(tmp.path() / "data");
        ASSERT_TRUE(opened) << opened.error().text;
        store = std::move(*opened);
    }
    // Writes the value as raw text, past save_vault_record, so that tests can plant rows which do
    // not parse.
    void put_row(const std::string& value) {
        auto stmt = store->db.prepare("INSERT OR REPLACE INTO settings(key, value) VALUES ('vault', ?1)");
        ASSERT_TRUE(stmt);
        ASSERT_TRUE(stmt->bind(1, value).run());
    }
    // Declared before store, so it is destroyed after it and the database is closed while its
    // folder object still exists.
    TempDir tmp;
    std::unique_ptr<Store> store;
};

TEST_F(VaultRow, SavedRecordLoadsBackAndASecondSaveReplacesIt) {
    EXPECT_FALSE(load_vault_record(store->db));
    VaultRecord first{"AAAA", "BBBB", 19456, 2};
    VaultRecord second{"CCCC", "DDDD", 8, 1};
    ASSERT_TRUE(save_vault_record(store->db, first));
    EXPECT_EQ(load_vault_record(store->db), first);
    ASSERT_TRUE(save_vault_record(store->db, second));
    EXPECT_EQ(load_vault_record(store->db), second);

    auto stmt = store->db.prepare("SELECT COUNT(*), MAX(value) FROM settings WHERE key = 'vault'");
    ASSERT_TRUE(*stmt->step());
    EXPECT_EQ(stmt->int64(0), 1);
    EXPECT_EQ(stmt->text(1), write_vault_record(second));
}

TEST_F(VaultRow, UnreadableRowOrBrokenDatabaseCountsAsNoRecord) {
    put_row("not json");
    EXPECT_FALSE(load_vault_record(store->db));
    put_row(R"({"salt":"s","wrapped":"w","m_cost":8})");
    EXPECT_FALSE(load_vault_record(store->db));
    // With the table gone the query itself fails, and that too must read as no record rather than
    // as an error.
    ASSERT_TRUE(store->db.exec("DROP TABLE settings"));
    EXPECT_FALSE(load_vault_record(store->db));
    EXPECT_EQ(vault_state(*store), VaultState::Off);
}

TEST_F(VaultRow, StateFollowsTheRowAndTheKeySlotOnEveryCall) {
    EXPECT_EQ(vault_state(*store), VaultState::Off);
    Key key = sample_key();
    auto record = make_vault_record("passphrase", key, 64, 1);
    ASSERT_TRUE(record) << record.error().text;
    ASSERT_TRUE(save_vault_record(store->db, *record));
    EXPECT_EQ(vault_state(*store), VaultState::Locked);
    store->key.fill(key);
    EXPECT_EQ(vault_state(*store), VaultState::Unlocked);
    store->key.clear();
    EXPECT_EQ(vault_state(*store), VaultState::Locked);
    // Valid JSON without the record's fields replaces the good row, so the state falls from Locked
    // to Off with the key slot untouched.
    put_row("{}");
    EXPECT_EQ(vault_state(*store), VaultState::Off);

    EXPECT_STREQ(vault_state_text(VaultState::Off), "off");
    EXPECT_STREQ(vault_state_text(VaultState::Locked), "locked");
    EXPECT_STREQ(vault_state_text(VaultState::Unlocked), "unlocked");
}

}  // namespace
}  // namespace fen
