/*
 * Runs the folder functions against a test store: saving with and without an id, listing, deleting
 * and the JSON form. The fixture's helpers wrap each call in with_store, and plain SQL supplies
 * what those functions do not offer, such as clips to count and the stored position. The tests
 * share no data, since each gets its own TestApp, but within a test the order of saves decides
 * positions and name clashes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/folders.hpp"
#include "support/test_app.hpp"

namespace fen {
namespace {

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

class Folders : public ::testing::Test {
protected:
    TestApp t;

    // Without an id a folder is created; with one, that folder is changed. Either way a success
    // carries the id.
    Result<int64_t> save(std::optional<int64_t> id, std::string_view name, std::string_view color = "#73C2FF") {
        return t.with_store([&](Store& s) { return save_folder(s, id, name, color); });
    }

    std::vector<Folder> list() {
        return t.with_store([](Store& s) {
            auto folders = list_folders(s);
            EXPECT_TRUE(folders) << folders.error().text;
            return folders.value_or(std::vector<Folder>{});
        });
    }

    // Reads the column directly because Folder does not carry the position. An unknown id fails
    // the EXPECT, as no row comes back.
    int64_t position(int64_t id) {
        return t.with_store([&](Store& s) {
            auto stmt = s.db.prepare("SELECT position FROM folders WHERE id = ?1");
            stmt->bind(1, id);
            EXPECT_TRUE(*stmt->step());
            return stmt->int64(0);
        });
    }

    int64_t add_clip(std::optional<int64_t> folder) {
        return t.with_store([&](Store& s) {
            auto stmt = s.db.prepare(
                "INSERT INTO clips(kind, text, preview, hash, created_at, used_at, folder_id) "
                "VALUES ('text', 'x', 'x', ?1, 1, 1, ?2)");
            stmt->bind(1, "t:" + std::to_string(++clips_));
            folder ? stmt->bind(2, *folder) : stmt->bind_null(2);
            EXPECT_TRUE(stmt->run());
            // Read in the same with_store call, right after the insert, because a later insert on
            // this connection would change it.
            return s.db.last_insert_rowid();
        });
    }

private:
    int clips_ = 0;
};

TEST_F(Folders, NamesAreTrimmedAndUniqueWithoutRegardToCase) {
    auto work = save(std::nullopt, "  Work  ");
    ASSERT_TRUE(work);
    auto again = save(std::nullopt, "work");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text, "There's already a folder with that name");
    // The stored name is the trimmed one, and the refused save has added nothing.
    EXPECT_EQ(list(), (std::vector<Folder>{{*work, "Work", "#73C2FF", 0}}));
}

TEST_F(Folders, NameLengthCountsCharactersNotBytes) {
    struct Case {
        std::string name;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"", false},
        {" \t\u3000\n", false},
        {repeat("a", 60), true},
        {repeat("b", 61), false},
        {repeat("\u00e9", 60), true},  // 120 bytes
        {repeat("\u00ea", 61), false},
        {"  " + repeat("c", 60) + "  ", true},
    };
    for (const auto& c : cases) {
        auto id = save(std::nullopt, c.name);
        EXPECT_EQ(id.has_value(), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(id.error().text, "Give the folder a name (up to 60 characters)") << c.name;
        }
    }
    EXPECT_EQ(list().size(), 3u);
}

TEST_F(Folders, ColourIsKeptOnlyWhenSevenBytesStartingWithHash) {
    // The length is in bytes: "#" and three two-byte letters make seven and are kept, while
    // "#1234567" has eight and "#12345" six, so both get the default colour.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"#73C2FF", "#73C2FF"}, {"red", "#FFE45C"},      {"#12345", "#FFE45C"},
        {"", "#FFE45C"},        {"#1234567", "#FFE45C"}, {"1234567", "#FFE45C"},
        {"#\u00e9\u00e9\u00e9", "#\u00e9\u00e9\u00e9"},  // any six bytes after "#"
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        auto id = save(std::nullopt, "Folder " + std::to_string(i), cases[i].first);
        ASSERT_TRUE(id);
        // The folder just saved is the last in the list, since a new one takes the highest
        // position.
        EXPECT_EQ(list().back().color, cases[i].second) << cases[i].first;
    }
}

TEST_F(Folders, NewFoldersGoAfterTheLargestPositionEvenAfterDeletions) {
    int64_t a = *save(std::nullopt, "A");
    int64_t b = *save(std::nullopt, "B");
    int64_t c = *save(std::nullopt, "C");
    EXPECT_EQ(position(a), 1);
    EXPECT_EQ(position(b), 2);
    EXPECT_EQ(position(c), 3);

    ASSERT_TRUE(t.with_store([&](Store& s) { return delete_folder(s, b); }));
    // A and C are left at 1 and 3, so D gets 3 + 1 = 4 and the gap at 2 stays open.
    int64_t d = *save(std::nullopt, "D");
    EXPECT_EQ(position(d), 4);

    ASSERT_TRUE(t.with_store([&](Store& s) { return delete_folder(s, d); }));
    ASSERT_TRUE(t.with_store([&](Store& s) { return delete_folder(s, c); }));
    // Only A at position 1 remains, so the next is 2: positions freed at the end are given out
    // again.
    EXPECT_EQ(position(*save(std::nullopt, "E")), 2);
}

TEST_F(Folders, SavingWithAnIdRenamesAndRecolours) {
    int64_t work = *save(std::nullopt, "Work");
    int64_t home = *save(std::nullopt, "Home");

    // The row's own name in other letter case does not clash with itself.
    EXPECT_EQ(save(work, " WORK ", "#000000"), work);
    EXPECT_EQ(list().front(), (Folder{work, "WORK", "#000000", 0}));

    auto clash = save(home, "work");
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error().text, "There's already a folder with that name");

    // The id comes back even when no folder has it.
    EXPECT_EQ(save(999, "Nowhere"), 999);
    // Saving under an unknown id reports success but creates no row, so Work and Home are still
    // the only two.
    EXPECT_EQ(list().size(), 2u);
}

TEST_F(Folders, ListIsByPositionThenNameWithoutCaseWithClipCounts) {
    int64_t gamma = *save(std::nullopt, "gamma");
    int64_t alpha = *save(std::nullopt, "alpha");
    int64_t beta = *save(std::nullopt, "Beta");
    int64_t late = *save(std::nullopt, "Aardvark");
    add_clip(beta);
    add_clip(beta);
    add_clip(alpha);
    add_clip(std::nullopt);
    // Puts three folders level at position 1 and leaves Aardvark at 4. The three then sort by
    // name, with Beta between alpha and gamma where a comparison by bytes would put it first, and
    // Aardvark comes last because position outranks name.
    t.with_store([&](Store& s) { ASSERT_TRUE(s.db.exec("UPDATE folders SET position = 1 WHERE name != 'Aardvark'")); });

    auto folders = list();
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders[0], (Folder{alpha, "alpha", "#73C2FF", 1}));
    EXPECT_EQ(folders[1], (Folder{beta, "Beta", "#73C2FF", 2}));
    EXPECT_EQ(folders[2], (Folder{gamma, "gamma", "#73C2FF", 0}));
    EXPECT_EQ(folders[3].id, late);

    // The text is compared, so the order of keys counts too: id, name, color, count, not the
    // alphabetical order of the export file.
    EXPECT_EQ(folders_json({folders[1]}).dump(), R"([{"id":)" + std::to_string(beta) +
                                                     R"(,"name":"Beta","color":"#73C2FF","count":2}])");
}

TEST_F(Folders, DeletingAFolderKeepsItsClipsInTheHistory) {
    int64_t work = *save(std::nullopt, "Work");
    int64_t filed = add_clip(work);
    int64_t loose = add_clip(std::nullopt);

    ASSERT_TRUE(t.with_store([&](Store& s) { return delete_folder(s, work); }));
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 2);
    // Both clips are now without a folder: the filed one lost its folder_id and was not deleted
    // with the folder.
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips WHERE folder_id IS NULL"), 2);
    EXPECT_NE(filed, loose);

    // An unknown id changes nothing and still succeeds.
    EXPECT_TRUE(t.with_store([&](Store& s) { return delete_folder(s, 12345); }));
}

TEST_F(Folders, OtherDatabaseFailuresPassTheirTextOn) {
    // With foreign keys on, SQLite deletes a table's rows before dropping it and applies the rules
    // of the tables that refer to it; switched off, the table just goes.
    t.with_store([](Store& s) { ASSERT_TRUE(s.db.exec("PRAGMA foreign_keys=OFF; DROP TABLE folders;")); });
    auto id = save(std::nullopt, "Work");
    ASSERT_FALSE(id);
    // Only a name clash gets a message of its own; here SQLite's text comes through unchanged.
    EXPECT_EQ(id.error().text, "no such table: folders");
    auto folders = t.with_store([](Store& s) { return list_folders(s); });
    ASSERT_FALSE(folders);
    EXPECT_EQ(folders.error().text, "no such table: folders");
}

}  // namespace
}  // namespace fen
