// While the vault is on, folder names, snippet names and keywords are sealed like the snippets'
// bodies: no file of the data folder holds them, they are read with the key (the keyword is
// matched on the opened list), and turning the vault off gives them back plain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/wipe.hpp"
#include "support/data_files.hpp"
#include "support/dispatch_app.hpp"

namespace fen {
namespace {

constexpr const char* kPass = "correct horse";
constexpr const char* kFolder = "Bank passwords quixotefolder";
constexpr const char* kSnippetName = "Card reminder quixotesnippet";
constexpr const char* kKeyword = "pinquixotezebra";
constexpr const char* kLater = "Later folder quixotelater";

struct NamesApp : DispatchApp {
    NamesApp() { use_cheapest_vault_costs(); }
    std::vector<std::string> names(const char* cmd, const char* member) {
        std::vector<std::string> out;
        for (const auto& item : ok(cmd)) out.push_back(item[member]);
        return out;
    }
    std::vector<std::string> in_files() {
        std::vector<std::string> found;
        for (const char* name : {kFolder, kSnippetName, kKeyword, kLater})
            for (auto& file : files_holding(data_dir(), name)) found.push_back(std::string(name) + " in " + file);
        return found;
    }
};

TEST(SealedNames, FolderAndSnippetNamesAndKeywordsAreSealedWhileTheVaultIsOn) {
    NamesApp t;
    t.ok("save_folder", {{"id", nullptr}, {"name", kFolder}, {"color", "#FFE45C"}});
    t.ok("save_snippet", {{"id", nullptr}, {"name", kSnippetName}, {"keyword", kKeyword}, {"body", "1234"}});
    ASSERT_FALSE(t.in_files().empty());

    t.ok("vault_enable", {{"passphrase", kPass}});
    t.ok("save_folder", {{"id", nullptr}, {"name", kLater}, {"color", "#FFE45C"}});
    EXPECT_EQ(t.in_files(), std::vector<std::string>{}) << "while running";
    // Unlocked, everything reads as it was given, in the order the names give.
    EXPECT_EQ(t.names("folders", "name"), (std::vector<std::string>{kFolder, kLater}));
    EXPECT_EQ(t.names("snippets", "name"), std::vector<std::string>{kSnippetName});
    EXPECT_EQ(t.names("snippets", "keyword"), std::vector<std::string>{kKeyword});
    // Names stay unique without regard to letter case, though the stored ones all differ.
    EXPECT_EQ(t.error("save_folder", {{"id", nullptr}, {"name", "BANK passwords QUIXOTEFOLDER"}, {"color", "#FFE45C"}}),
              "There's already a folder with that name");

    t.ok("vault_lock");
    EXPECT_EQ(t.names("folders", "name"), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(t.names("snippets", "keyword"), std::vector<std::string>{""});
    EXPECT_EQ(t.error("save_folder", {{"id", nullptr}, {"name", "Another"}, {"color", "#FFE45C"}}),
              "Unlock Fennimar first");
    t.with_store([](Store& s) { close_store(s); });
    EXPECT_EQ(t.in_files(), std::vector<std::string>{}) << "after the end";
}

TEST(SealedNames, TurningTheVaultOffGivesThemBackPlain) {
    NamesApp t;
    t.ok("vault_enable", {{"passphrase", kPass}});
    t.ok("save_folder", {{"id", nullptr}, {"name", kFolder}, {"color", "#FFE45C"}});
    t.ok("save_snippet", {{"id", nullptr}, {"name", kSnippetName}, {"keyword", kKeyword}, {"body", "1234"}});
    t.ok("vault_disable", {{"passphrase", kPass}});
    EXPECT_EQ(t.names("folders", "name"), std::vector<std::string>{kFolder});
    EXPECT_EQ(t.names("snippets", "keyword"), std::vector<std::string>{kKeyword});
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM folders WHERE name = 'Bank passwords quixotefolder'"), 1);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM snippets WHERE keyword = 'pinquixotezebra'"), 1);
}

}  // namespace
}  // namespace fen
