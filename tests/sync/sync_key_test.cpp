// The folder's key file: the first computer makes it, the others join it with the same
// passphrase, a wrong one is told apart from a damaged or newer file; this computer's copy of
// the key is sealed under the vault while there is one.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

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

// Key files made apart, as by two computers turned on at the same moment: their salts in order.
struct MadeApart {
    std::string file;
    Key key;
};
std::vector<MadeApart> made_apart(const fs::path& root, const std::vector<const char*>& passphrases) {
    std::vector<MadeApart> made;
    for (size_t i = 0; i < passphrases.size(); ++i) {
        const fs::path dir = root / ("made" + std::to_string(i));
        fs::create_directories(dir);
        auto key = join_sync_folder(dir, passphrases[i]);
        EXPECT_TRUE(key);
        auto bytes = read_file(dir / kFolderKeyFile).value();
        made.push_back({std::string(bytes.begin(), bytes.end()), *key});
    }
    return made;
}

TEST(SyncKey, EveryComputerSettlesOnTheSmallestSaltThePassphraseOpensWhicheverFileTheSyncProgramKept) {
    TempDir dir;
    auto made = made_apart(dir.path(), {"one passphrase everywhere", "one passphrase everywhere"});
    auto salt = [](const std::string& file) { return nlohmann::json::parse(file)["salt"].get<std::string>(); };
    auto files_of = [&](const std::string& first) {
        auto joined = fs::path(dir.path() / ("shared" + first));
        fs::create_directories(joined);
        return joined;
    };
    std::vector<FolderKeyFile> seen;
    for (size_t kept : {0u, 1u}) {
        SCOPED_TRACE(kept);
        const fs::path folder = files_of(std::to_string(kept));
        write_text(folder / kFolderKeyFile, made[kept].file);
        write_text(folder / "fennimar-sync.sync-conflict-20270103-101010-ABCDEFG.json", made[1 - kept].file);
        auto files = read_folder_keys(folder);
        ASSERT_TRUE(files);
        ASSERT_EQ(files->size(), 2u);
        auto joined = join_sync_folder(folder, "one passphrase everywhere");
        ASSERT_TRUE(joined);
        EXPECT_TRUE(key_opens((*files)[0], *joined));
        EXPECT_EQ(*joined, (*files)[0].salt_text() == salt(made[0].file) ? made[0].key : made[1].key);
        auto choice = choose_folder_key(*files, "one passphrase everywhere");
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->key, *joined);
        ASSERT_EQ(choice->others.size(), 1u);
        EXPECT_TRUE(key_opens((*files)[1], choice->others[0]));
        EXPECT_TRUE(choice->foreign.empty());
        seen.push_back((*files)[0]);
    }
    EXPECT_EQ(seen[0].salt, seen[1].salt);
}

TEST(SyncKey, AKeyFileOfAnotherPassphraseHasNoSayAndOneOpeningNoneIsAWrongPassphrase) {
    TempDir dir;
    auto made = made_apart(dir.path(), {"one passphrase everywhere", "a passphrase of a stranger"});
    const fs::path folder = dir.path() / "shared";
    fs::create_directories(folder);
    write_text(folder / kFolderKeyFile, made[0].file);
    write_text(folder / "fennimar-sync (conflicted copy 2027-01-03 101010).json", made[1].file);
    // Files that are not key files, or not whole, are no candidates.
    write_text(folder / "fennimar-sync.json.new", made[1].file);
    write_text(folder / "fennimar-sync.sync-conflict-20270103-101011-ABCDEFG.json", "{\"format\": 1, \"salt\"");
    auto files = read_folder_keys(folder);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 2u);
    auto choice = choose_folder_key(*files, "one passphrase everywhere");
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->key, made[0].key);
    ASSERT_EQ(choice->foreign.size(), 1u);
    EXPECT_EQ(choice->foreign[0], nlohmann::json::parse(made[1].file)["salt"].get<std::string>());
    auto joined = join_sync_folder(folder, "one passphrase everywhere");
    ASSERT_TRUE(joined);
    EXPECT_EQ(*joined, made[0].key);
    auto wrong = join_sync_folder(folder, "neither of the two");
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
