// The folder's key file: the first computer makes it, the others join it with the same
// passphrase, a wrong one is told apart from a damaged or newer file; this computer's copy of
// the key is sealed under the vault while there is one.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "base/file.hpp"
#include "store/store.hpp"
#include "sync/sync_key.hpp"
#include "support/temp_dir.hpp"
#include "support/vault_key.hpp"

namespace fen {
namespace {

namespace fs = std::filesystem;

// Given as the time of joining, so key files carry a known creation time and the cases order them
// by adding or taking away a second.
constexpr int64_t kNow = 1'767'000'000'000;

// The stream is a temporary and closes at the end of the statement, so the text is in the file
// before the next call reads it.
void write_text(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

TEST(SyncKey, TheFirstComputerMakesTheFileAndTheOthersJoinWithTheSamePassphrase) {
    TempDir dir;
    auto first = join_sync_folder(dir.path(), "one passphrase everywhere", kNow);
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_TRUE(fs::exists(dir.path() / kFolderKeyFile));
    auto second = join_sync_folder(dir.path(), "one passphrase everywhere", kNow);
    ASSERT_TRUE(second);
    // The second call finds the file of the first and has to end with its key, not with one of its
    // own making.
    EXPECT_EQ(*first, *second);
    // The key alone is enough to check against the folder's file; no passphrase is passed here.
    EXPECT_TRUE(sync_key_opens_folder(dir.path(), *first));
    auto wrong = join_sync_folder(dir.path(), "another passphrase", kNow);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().text, kWrongSyncPassphrase);
}

// Key files made apart, as by two computers turned on at the same moment, each at its time.
struct MadeApart {
    // The whole text of the key file, so a test can write it into a shared folder under whatever
    // name it needs.
    std::string file;
    // What the join returned for that file, used as the expected key when the file wins or loses.
    Key key;
};
// Makes one key file for each pair of passphrase and time. Each join gets a directory of its own,
// since in a common one the second would find the first's file and take its key. The results keep
// the order of the pairs.
std::vector<MadeApart> made_apart(const fs::path& root, const std::vector<std::pair<const char*, int64_t>>& made_with) {
    std::vector<MadeApart> made;
    for (size_t i = 0; i < made_with.size(); ++i) {
        const fs::path dir = root / ("made" + std::to_string(i));
        fs::create_directories(dir);
        auto key = join_sync_folder(dir, made_with[i].first, made_with[i].second);
        // EXPECT, because gtest's ASSERT macros return without a value and so do not compile in a
        // function that returns one.
        EXPECT_TRUE(key);
        auto bytes = read_file(dir / kFolderKeyFile).value();
        made.push_back({std::string(bytes.begin(), bytes.end()), *key});
    }
    return made;
}

TEST(SyncKey, EveryComputerSettlesOnTheOldestKeyFileWhicheverTheSyncProgramKept) {
    struct Case {
        // A time of 0 is also the mark for taking "created" out of A's file further down.
        int64_t a_made, b_made;
        const char* name;
    };
    const char* pass = "one passphrase everywhere";
    for (const auto& c : std::vector<Case>{{kNow, kNow + 1000, "A's is older"},
                                           {kNow + 1000, kNow, "B's is older"},
                                           {kNow, kNow, "made in the same millisecond: the smaller salt"},
                                           {0, kNow, "A's from a version that did not write the time down"}}) {
        // The index of the file that keeps the regular name; the other one gets a conflict name.
        // The winner has to be the same both ways, so the name cannot decide.
        for (size_t kept : {0u, 1u}) {
            SCOPED_TRACE(std::string(c.name) + (kept == 0 ? ", A's kept" : ", B's kept"));
            TempDir dir;
            auto made = made_apart(dir.path(), {{pass, c.a_made}, {pass, c.b_made}});
            // A file without "created" has to win over one with a time, as if it were older than
            // any: 0 is below kNow, so the winner worked out below is A.
            if (c.a_made == 0) {
                auto json = nlohmann::json::parse(made[0].file);
                json.erase("created");
                made[0].file = json.dump();
            }
            const fs::path folder = dir.path() / "shared";
            fs::create_directories(folder);
            write_text(folder / kFolderKeyFile, made[kept].file);
            write_text(folder / "fennimar-sync.sync-conflict-20270103-101010-ABCDEFG.json", made[1 - kept].file);
            // Salts are compared as decoded bytes, because Base64 text sorts differently: '/'
            // stands for 63 yet comes before 'A', which stands for 0.
            auto salt = [](const MadeApart& m) {
                return base64_decode(nlohmann::json::parse(m.file)["salt"].get<std::string>()).value();
            };
            // The index of the expected winner, worked out apart from the tested code. With A at
            // kNow + 1000 and B at kNow it is 1; with equal times the smaller salt decides, and
            // salts differ from run to run.
            const size_t winner = c.a_made != c.b_made ? (c.a_made < c.b_made ? 0 : 1)
                                                       : (salt(made[0]) < salt(made[1]) ? 0 : 1);
            // The time of this join is later than both files, so it must not show in the result:
            // the key comes from what the folder already holds.
            auto joined = join_sync_folder(folder, pass, kNow + 5000);
            ASSERT_TRUE(joined);
            EXPECT_EQ(*joined, made[winner].key);
            auto files = read_folder_keys(folder);
            ASSERT_TRUE(files);
            ASSERT_EQ(files->size(), 2u);
            auto choice = choose_folder_key(*files, pass);
            ASSERT_TRUE(choice);
            EXPECT_EQ(choice->key, made[winner].key);
            // The losing file opens with the same passphrase too, so its key is handed back among
            // the others and not counted as foreign.
            ASSERT_EQ(choice->others.size(), 1u);
            EXPECT_EQ(choice->others[0], made[1 - winner].key);
            EXPECT_TRUE(choice->foreign.empty());
        }
    }
}

TEST(SyncKey, AKeyFileOfAnotherPassphraseHasNoSayAndOneOpeningNoneIsAWrongPassphrase) {
    TempDir dir;
    // The stranger's is the older: it still has no say.
    auto made = made_apart(dir.path(), {{"one passphrase everywhere", kNow}, {"a passphrase of a stranger", kNow - 1000}});
    const fs::path folder = dir.path() / "shared";
    fs::create_directories(folder);
    write_text(folder / kFolderKeyFile, made[0].file);
    write_text(folder / "fennimar-sync (conflicted copy 2027-01-03 101010).json", made[1].file);
    // Files that are not key files, or not whole, are no candidates.
    write_text(folder / "fennimar-sync.json.new", made[1].file);
    write_text(folder / "fennimar-sync.sync-conflict-20270103-101011-ABCDEFG.json", "{\"format\": 1, \"salt\"");
    auto files = read_folder_keys(folder);
    ASSERT_TRUE(files);
    // Two of four remain. The ".new" copy holds a whole key file and is ruled out by its name,
    // while the cut-off one has a fitting name and is ruled out by its contents.
    ASSERT_EQ(files->size(), 2u);
    auto choice = choose_folder_key(*files, "one passphrase everywhere");
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->key, made[0].key);
    ASSERT_EQ(choice->foreign.size(), 1u);
    // A foreign file is named by its salt as written, in Base64, since its key cannot be worked
    // out without its passphrase.
    EXPECT_EQ(choice->foreign[0], nlohmann::json::parse(made[1].file)["salt"].get<std::string>());
    auto joined = join_sync_folder(folder, "one passphrase everywhere", kNow);
    ASSERT_TRUE(joined);
    EXPECT_EQ(*joined, made[0].key);
    // The folder has key files but none opens, so the join has to fail and not settle on a new
    // key.
    auto wrong = join_sync_folder(folder, "neither of the two", kNow);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().text, kWrongSyncPassphrase);
}

TEST(SyncKey, ADamagedOrNewerKeyFileIsToldApartFromAWrongPassphrase) {
    struct Case {
        const char* file;
        std::string error;
    };
    // The newer format is recognised from its number alone, though that file has none of the other
    // fields, so the format has to be judged before they are missed. A format given as the string
    // "1" is damage, not a version, and wrong types must end in an error and not in an exception
    // from the JSON library.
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
        auto joined = join_sync_folder(dir.path(), "one passphrase everywhere", kNow);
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
    // The first byte tells the two forms apart: 'p' for a key kept in the clear, 'v' for one
    // sealed under the vault.
    EXPECT_EQ((*bytes)[0], 'p');
    // The key lies here in the clear, so only the owner may read or write the file. The mask
    // leaves just the nine permission bits to compare.
    EXPECT_EQ(fs::status(dir.path() / "data" / "sync.key").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    fixture::unlock(**store, fixture::test_key(3));
    // Kept in the clear before the vault: sealed as soon as it is read with the vault open.
    auto loaded = load_local_sync_key(**store);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, key);
    bytes = read_file(dir.path() / "data" / "sync.key");
    EXPECT_EQ((*bytes)[0], 'v');
    // The raw key bytes must not stand anywhere in the file, which shows that the plain copy was
    // replaced and not just relabelled.
    EXPECT_EQ(std::search(bytes->begin(), bytes->end(), key.begin(), key.end()), bytes->end());
    (*store)->key.clear();
    // Once the vault's key is gone the sealed copy cannot be opened, and loading reports that as a
    // failure.
    EXPECT_FALSE(load_local_sync_key(**store));
}

}  // namespace
}  // namespace fen
