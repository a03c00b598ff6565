/*
 * Opens stores in real folders on disk and checks what is left there: the schema, permission bits,
 * rows kept over a second start, and the error text when opening fails. Each of these tests has
 * its own TempDir, and those that reopen a folder keep the first store in an inner scope so that
 * it is destroyed before the second opens. The last test needs no store: it sets environment
 * variables and checks the path that results.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "store/store.hpp"
#include "store/wipe.hpp"
#include "support/temp_dir.hpp"

namespace fen {
namespace {

int mode_of(const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    // The mask drops the file type bits, so a directory's 040700 compares equal to 0700.
    return st.st_mode & 0777;
}

std::vector<std::string> schema_names(Store& store) {
    // clips_fts itself stays in the list: an underscore in LIKE stands for exactly one character,
    // so the pattern needs ten or more and matches only longer names such as clips_fts_data.
    auto stmt = store.db.prepare("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' AND name NOT LIKE 'clips_fts_%' "
                                 "AND name NOT LIKE 'picture_text_fts_%' ORDER BY name");
    std::vector<std::string> names;
    while (*stmt->step()) names.push_back(stmt->text(0));
    return names;
}

TEST(OpenStore, CreatesMissingParentsPrivatelyWithTheWholeSchema) {
    TempDir tmp;
    auto dir = tmp.path() / "a" / "b" / "data";
    auto store = open_store(dir);
    ASSERT_TRUE(store) << store.error().text;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "fennimar.db"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "images"));
    EXPECT_EQ(mode_of(dir), 0700);
    EXPECT_EQ(mode_of(dir / "images"), 0700);
    EXPECT_EQ(mode_of(tmp.path() / "a"), 0700);
    // The comparison is exact and in name order, so a table, index or trigger added to the schema
    // must be added here at its sorted place.
    EXPECT_EQ(schema_names(**store),
              (std::vector<std::string>{"clip_counts", "clip_counts_ad", "clip_counts_ai", "clip_counts_au", "clip_formats", "clips",
                                        "clips_ad", "clips_ai", "clips_au", "clips_created", "clips_folder", "clips_fts",
                                        "clips_pictures", "clips_pinned_used", "clips_used", "folders", "picture_text",
                                        "picture_text_ad", "picture_text_ai", "picture_text_au", "picture_text_fts",
                                        "settings", "snippets"}));
}

// A folder made before the program, open to others, is made the user's alone; its parents keep
// their modes.
TEST(OpenStore, SecondStartKeepsRowsAndMakesAnExistingFolderPrivate) {
    TempDir tmp;
    auto dir = tmp.path() / "data";
    std::filesystem::create_directories(dir);
    ::chmod(dir.c_str(), 0755);
    ::chmod(tmp.path().c_str(), 0755);
    {
        auto store = open_store(dir);
        ASSERT_TRUE(store);
        ASSERT_TRUE((*store)->db.exec("INSERT INTO folders(name, color) VALUES ('Work', '#FFE45C')"));
    }
    auto store = open_store(dir);
    ASSERT_TRUE(store);
    auto stmt = (*store)->db.prepare("SELECT COUNT(*) FROM folders");
    ASSERT_TRUE(*stmt->step());
    EXPECT_EQ(stmt->int64(0), 1);
    EXPECT_EQ(mode_of(dir), 0700);
    EXPECT_EQ(mode_of(tmp.path()), 0755);
}

// The database and the log and shared-memory files beside it are readable by the user alone,
// whatever the umask, and whatever mode an earlier version left them in.
TEST(OpenStore, TheDatabaseFilesAreTheUsersAlone) {
    TempDir tmp;
    auto dir = tmp.path() / "data";
    // Under this umask a file asked for with mode 0666 comes out as 0644, so the umask alone
    // cannot produce the 0600 expected below. The old value is put back because the umask belongs
    // to the whole process.
    const mode_t umask_before = ::umask(022);
    auto expect_private = [&] {
        for (const char* name : {"fennimar.db", "fennimar.db-wal", "fennimar.db-shm", "images"}) {
            ASSERT_TRUE(std::filesystem::exists(dir / name)) << name;
            EXPECT_EQ(mode_of(dir / name), std::string(name) == "images" ? 0700 : 0600) << name;
        }
    };
    {
        auto store = open_store(dir);
        ASSERT_TRUE(store) << store.error().text;
        // SQLite makes the -wal and -shm files when a WAL database is in use, so a row is written
        // and the store kept open before expect_private looks for them.
        ASSERT_TRUE((*store)->db.exec("INSERT INTO folders(name, color) VALUES ('Work', '#FFE45C')"));
        expect_private();
        for (const char* name : {"fennimar.db", "fennimar.db-wal", "fennimar.db-shm", "images"})
            ::chmod((dir / name).c_str(), 0755);
        // As an earlier version left them: open to every user.
    }
    auto store = open_store(dir);
    ASSERT_TRUE(store) << store.error().text;
    ASSERT_TRUE((*store)->db.exec("INSERT INTO folders(name, color) VALUES ('Home', '#FFE45C')"));
    expect_private();
    ::umask(umask_before);
}

TEST(OpenStore, FailsWithTheSystemTextWhenTheFolderCannotBeMade) {
    TempDir tmp;
    // A regular file in the parent's place makes creating the folder fail for every user, root
    // included, which a read-only parent would not.
    auto file = tmp.path() / "file";
    std::FILE* f = std::fopen(file.c_str(), "w");
    std::fclose(f);
    auto store = open_store(file / "data");
    ASSERT_FALSE(store);
    EXPECT_FALSE(store.error().text.empty());
}

std::string file_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A damaged database is named with SQLite's words and left exactly as it was: never repaired,
// replaced or deleted.
TEST(OpenStore, DamagedDatabaseIsNamedAndLeftUntouched) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& db)> damage;
        const char* sqlite_says;
    };
    // Opening for both input and output keeps the rest of the file, where output alone would
    // truncate it. With at = 100 and n = 3000, bytes 100 to 3099 change: SQLite's 100-byte header
    // survives, so the file still passes for a database but its schema page is broken.
    auto overwrite = [](const std::filesystem::path& db, std::streamoff at, std::size_t n) {
        std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(at);
        f.write(std::string(n, '\xA5').data(), static_cast<std::streamsize>(n));
    };
    const Case cases[] = {
        {"not a database at all",
         [](const std::filesystem::path& db) {
             std::ofstream(db, std::ios::binary) << std::string(8192, 'x');
         },
         "file is not a database"},
        {"the schema page overwritten", [&](const std::filesystem::path& db) { overwrite(db, 100, 3000); },
         "malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        auto dir = tmp.path() / "data";
        {
            auto store = open_store(dir);
            ASSERT_TRUE(store);
            ASSERT_TRUE((*store)->db.exec("INSERT INTO folders(name, color) VALUES ('Work', '#FFE45C')"));
            close_store(**store);
        }
        auto db = dir / "fennimar.db";
        c.damage(db);
        // Read after the damage and before the reopening, so the last check compares with the
        // damaged bytes, not the healthy file.
        const std::string before = file_bytes(db);
        auto store = open_store(dir);
        ASSERT_FALSE(store);
        // rfind from position 0 can match only at the start, so this asks for the database's path
        // as a prefix of the message.
        EXPECT_EQ(store.error().text.rfind(db.string() + ": ", 0), 0u) << store.error().text;
        EXPECT_NE(store.error().text.find(c.sqlite_says), std::string::npos) << store.error().text;
        EXPECT_EQ(file_bytes(db), before);
    }
}

TEST(OpenStore, ForeignKeysAndFullTextTriggersWork) {
    TempDir tmp;
    auto store = open_store(tmp.path());
    ASSERT_TRUE(store);
    Db& db = (*store)->db;
    // Clip 1 has a folder and text to index; clip 2 has neither, so the inserts also cover a NULL
    // text.
    ASSERT_TRUE(db.exec("INSERT INTO folders(id, name, color) VALUES (7, 'Work', '#FFE45C');"
                        "INSERT INTO clips(id, kind, text, hash, created_at, used_at, folder_id) VALUES (1, 'text', 'hello world', 't:1', 1, 1, 7);"
                        "INSERT INTO clips(id, kind, text, hash, created_at, used_at) VALUES (2, 'image', NULL, 'i:2', 1, 1);"));
    auto count = [&](const char* sql) {
        auto s = db.prepare(sql);
        EXPECT_TRUE(*s->step());
        return s->int64(0);
    };
    EXPECT_EQ(count("SELECT COUNT(*) FROM clips_fts WHERE clips_fts MATCH 'hello'"), 1);
    ASSERT_TRUE(db.exec("DELETE FROM folders WHERE id = 7"));
    // Deleting the folder must keep clip 1 and clear its folder_id; clip 2 never had one, which
    // makes two. Without foreign key enforcement the count would be 1.
    EXPECT_EQ(count("SELECT COUNT(*) FROM clips WHERE folder_id IS NULL"), 2);
    // Setting the text to NULL must also take the old words out of the index, or the search below
    // would still find clip 1.
    ASSERT_TRUE(db.exec("UPDATE clips SET text = NULL WHERE id = 1"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM clips_fts WHERE clips_fts MATCH 'hello'"), 0);
    auto dup = db.exec("INSERT INTO clips(kind, hash, created_at, used_at) VALUES ('text', 't:1', 1, 1)");
    ASSERT_FALSE(dup);
    EXPECT_NE(dup.error().text.find("UNIQUE"), std::string::npos);
}

TEST(ResolveDataDir, FollowsTheEnvironment) {
    const char* old_env = std::getenv("FENNIMAR_DATA_DIR");
    // Copied because the pointer from getenv may not outlive the setenv below; after that old_env
    // is only tested for null.
    std::string saved_env = old_env ? old_env : "";
    setenv("FENNIMAR_DATA_DIR", "rel/dir", 1);
    EXPECT_EQ(resolve_data_dir(), std::filesystem::path("rel/dir"));
    unsetenv("FENNIMAR_DATA_DIR");
    setenv("XDG_DATA_HOME", "/xdg/data", 1);
    EXPECT_EQ(resolve_data_dir(), std::filesystem::path("/xdg/data/com.fennimar.app"));
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(resolve_data_dir(), std::filesystem::path("/home/someone/.local/share/com.fennimar.app"));
    if (old_env) setenv("FENNIMAR_DATA_DIR", saved_env.c_str(), 1);
}

}  // namespace
}  // namespace fen
