// The folder's key file: the first computer makes it, the others join it with the same
// passphrase, a wrong one is told apart from a damaged or newer file; this computer's copy of
// the key is sealed under the vault while there is one.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "base/file.hpp"
#include "store/store.hpp"
#include "sync/sync_key.hpp"
#include "support/temp_dir.hpp"
#include "support/vault_key.hpp"

namespace fen {
namespace {

namespace fs = std::filesystem;

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

TEST(SyncKey, TheFirstComputerMakesTheFileAndTheOthersJoinWithTheSamePassphrase) {
    TempDir dir;
    auto first = join_sync_folder(dir.path(), "one passphrase everywhere");
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_TRUE(fs::exists(dir.path() / kFolderKeyFile));
    auto second = join_sync_folder(dir.path(), "one passphrase everywhere");
    ASSERT_TRUE(second);
    EXPECT_EQ(*first, *second);
    EXPECT_TRUE(sync_key_opens_folder(dir.path(), *first));
    auto wrong = join_sync_folder(dir.path(), "another passphrase");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().text, kWrongSyncPassphrase);
}

TEST(SyncKey, ADamagedOrNewerKeyFileIsToldApartFromAWrongPassphrase) {
    struct Case {
        const char* file;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"not json", "The sync folder's fennimar-sync.json is damaged"},
        {R"({"format": 1, "salt": "!!", "m_cost": 19456, "t_cost": 2, "check": ""})",
         "The sync folder's fennimar-sync.json is damaged"},
        {R"({"format": 1, "salt": "AAAAAAAAAAAAAAAAAAAAAA==", "m_cost": 99999999, "t_cost": 2, "check": ""})",
         "The sync folder's fennimar-sync.json is damaged"},
        {R"({"format": 2})", kNewerSyncFolder},
        {R"({"format": "1", "salt": 5})", "The sync folder's fennimar-sync.json is damaged"},
        {R"({"format": 1, "salt": 5, "m_cost": "x"})", "The sync folder's fennimar-sync.json is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        write_text(dir.path() / kFolderKeyFile, c.file);
        auto joined = join_sync_folder(dir.path(), "one passphrase everywhere");
        ASSERT_FALSE(joined);
        EXPECT_EQ(joined.error().text, c.error);
    }
}

TEST(SyncKey, ThisComputersCopyIsSealedUnderTheVaultAndOpensOnlyWithIt) {
    TempDir dir;
    auto store = open_store(dir.path() / "data");
    ASSERT_TRUE(store);
    Key key{};
    key.fill(7);
    ASSERT_TRUE(save_local_sync_key(**store, key));
    auto bytes = read_file(dir.path() / "data" / "sync.key");
    ASSERT_TRUE(bytes);
    EXPECT_EQ((*bytes)[0], 'p');
    EXPECT_EQ(fs::status(dir.path() / "data" / "sync.key").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    fixture::unlock(**store, fixture::test_key(3));
    // Kept in the clear before the vault: sealed as soon as it is read with the vault open.
    auto loaded = load_local_sync_key(**store);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, key);
    bytes = read_file(dir.path() / "data" / "sync.key");
    EXPECT_EQ((*bytes)[0], 'v');
    EXPECT_EQ(std::search(bytes->begin(), bytes->end(), key.begin(), key.end()), bytes->end());
    (*store)->key.clear();
    EXPECT_FALSE(load_local_sync_key(**store));
}

}  // namespace
}  // namespace fen
