/*
 * Checks the export in two halves: building the JSON text from a store, and writing a text to a
 * file in the user's folders. The Export fixture fills a test store through the store's own
 * functions or plain SQL and looks at what build_export returns. ExportFile has no store: it hands
 * ready texts to write_export, with the folder lookup simulated. Both fixtures set the zone to
 * UTC, which fixes the minute in the file name.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "base/file.hpp"
#include "platform/folders.hpp"
#include "store/clip_formats.hpp"
#include "store/export.hpp"
#include "store/folders.hpp"
#include "store/snippets.hpp"
#include "store/vault_state.hpp"
#include "support/test_app.hpp"
#include "support/vault_key.hpp"
#include "vault/seal.hpp"
#include "vault/sealed.hpp"

namespace fen {
namespace {

// 2025-12-06 05:46:40 UTC.
constexpr int64_t kNow = 1'765'000'000'000;

// Local time in these tests is UTC, whatever the machine's zone.
class ScopedUtc {
public:
    // The old value is copied before setenv, which may change the memory getenv pointed to. tzset
    // makes the C library take up the new zone.
    ScopedUtc() {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    ~ScopedUtc() {
        saved_ ? ::setenv("TZ", saved_->c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty means TZ was not set at all, and the destructor then removes the variable; a TZ set to
    // an empty string is restored as such.
    std::optional<std::string> saved_;
};

// One row for add_clip; the defaults make an unpinned text clip in no folder. Tests name just the
// fields they need, and C++ wants those names in the order declared here.
struct ClipSpec {
    std::string kind = "text";
    std::optional<std::string> text = std::nullopt;
    std::string preview;
    int64_t created_at = 0;
    int64_t uses = 0;
    bool pinned = false;
    std::optional<int64_t> folder = std::nullopt;
    bool sensitive = false;
    std::optional<std::vector<uint8_t>> cipher = std::nullopt;
};

// utc is declared before t, so the zone is set before the app is built and put back after the app
// is gone.
class Export : public ::testing::Test {
protected:
    ScopedUtc utc;
    TestApp t{kNow};
    Key key{};

    // Inserts with SQL, so a test can combine columns freely, such as a sensitive clip with a
    // cipher. A failed ASSERT leaves the lambda alone: the failure is recorded and the test goes
    // on.
    void add_clip(const ClipSpec& c) {
        t.with_store([&](Store& s) {
            // Ten parameters fill eleven columns, because ?6 gives both created_at and used_at.
            auto stmt = s.db.prepare(
                "INSERT INTO clips(kind, text, preview, cipher, hash, created_at, used_at, uses, pinned, folder_id, "
                "sensitive) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?7, ?8, ?9, ?10)");
            stmt->bind(1, c.kind).bind(2, c.text).bind(3, c.preview);
            c.cipher ? stmt->bind_blob(4, *c.cipher) : stmt->bind_null(4);
            stmt->bind(5, "t:" + std::to_string(++clips_))
                .bind(6, c.created_at)
                .bind(7, c.uses)
                .bind(8, int64_t{c.pinned});
            c.folder ? stmt->bind(9, *c.folder) : stmt->bind_null(9);
            stmt->bind(10, int64_t{c.sensitive});
            ASSERT_TRUE(stmt->run());
        });
    }

    // Keeps the key in the fixture as well as in the store, so that a test can seal clips the
    // store is able to open.
    void unlock() {
        key = fixture::test_key(1);
        t.with_store([&](Store& s) { fixture::unlock(s, key); });
    }

    Result<std::string> build() {
        return t.with_store([](Store& s) { return build_export(s); });
    }

private:
    int clips_ = 0;
};

TEST_F(Export, TheFileOfAKnownHistoryIsExactlyTheFormat) {
    t.with_store([](Store& s) {
        // The ids matter: the link clip below is filed under folder 1, and the UPDATE names
        // snippet 2.
        ASSERT_EQ(save_folder(s, std::nullopt, "Work", "#73C2FF"), 1);
        ASSERT_EQ(save_folder(s, std::nullopt, "\u00c9migr\u00e9", ""), 2);
        ASSERT_EQ(save_snippet(s, std::nullopt, "Sig", " ;sig", "Best,\nAnn", kNow), 1);
        ASSERT_EQ(save_snippet(s, std::nullopt, "\u00c9moji", "", "\U0001F642", kNow), 2);
        ASSERT_TRUE(s.db.exec("UPDATE snippets SET uses = 4, used_at = 5000 WHERE id = 2"));
    });
    // Inserted out of order: the file lists clips by first capture.
    add_clip({.text = std::nullopt, .preview = "Preview only", .created_at = 3000});
    // The second clip inserted, hence id 2, which the source and the HTML format are attached to
    // further down.
    add_clip({.text = "hello \"world\"\n\t\u00c9mile \u2713", .preview = "hello", .created_at = 1000, .uses = 2, .pinned = true});
    add_clip({.kind = "link", .text = "https://example.com/\u00e4", .preview = "link", .created_at = 2000, .folder = 1});
    // By time it belongs between the clips of 1000 and 2000, but a sensitive clip is left out even
    // when its text is stored unsealed.
    add_clip({.text = "ghp_secret", .preview = "ghp", .created_at = 1500, .sensitive = true});
    // A picture whose file is gone cannot be restored, so it is left out.
    add_clip({.kind = "image", .preview = "Picture 4\u00d73", .created_at = 500});
    t.with_store([](Store& s) {
        ASSERT_TRUE(s.db.exec("UPDATE clips SET source = 'firefox' WHERE id = 2"));
        const std::vector<ClipFormat> html = {{"text/html", "<b>hello</b>"}};
        ASSERT_TRUE(write_clip_formats(s, 2, html));
    });

    // Compared byte for byte: keys in alphabetical order, two spaces of indent, letters beyond
    // ASCII unescaped, no newline at the end. In a raw string, \n and \" are the JSON escapes
    // themselves. Five clips go in and three come out. Folder 2, saved without a colour, has
    // #FFE45C, the keyword has lost its leading space, and twelve bytes of HTML have become
    // sixteen characters of Base64.
    const std::string expected = R"({
  "app": "Fennimar",
  "clips": [
    {
      "createdAt": 1000,
      "folderId": null,
      "formats": [
        {
          "data": "PGI+aGVsbG88L2I+",
          "mime": "text/html"
        }
      ],
      "kind": "text",
      "pinned": true,
      "source": "firefox",
      "text": "hello \"world\"\n\tÉmile ✓",
      "usedAt": 1000,
      "uses": 2
    },
    {
      "createdAt": 2000,
      "folderId": 1,
      "formats": [],
      "kind": "link",
      "pinned": false,
      "source": null,
      "text": "https://example.com/ä",
      "usedAt": 2000,
      "uses": 0
    },
    {
      "createdAt": 3000,
      "folderId": null,
      "formats": [],
      "kind": "text",
      "pinned": false,
      "source": null,
      "text": "Preview only",
      "usedAt": 3000,
      "uses": 0
    }
  ],
  "folders": [
    {
      "color": "#73C2FF",
      "count": 1,
      "id": 1,
      "name": "Work"
    },
    {
      "color": "#FFE45C",
      "count": 0,
      "id": 2,
      "name": "Émigré"
    }
  ],
  "pictureTexts": [],
  "snippets": [
    {
      "body": "🙂",
      "id": 2,
      "keyword": "",
      "name": "Émoji",
      "usedAt": 5000,
      "uses": 4
    },
    {
      "body": "Best,\nAnn",
      "id": 1,
      "keyword": ";sig",
      "name": "Sig",
      "usedAt": 0,
      "uses": 0
    }
  ],
  "version": 2
})";
    auto text = build();
    ASSERT_TRUE(text) << text.error().text;
    EXPECT_EQ(*text, expected);
}

TEST_F(Export, AnEmptyStoreExportsEmptyLists) {
    // Empty lists stay in the file as []. value_or turns a failed build into a plain mismatch
    // instead of reading a value that is not there.
    EXPECT_EQ(build().value_or("failed"), R"({
  "app": "Fennimar",
  "clips": [],
  "folders": [],
  "pictureTexts": [],
  "snippets": [],
  "version": 2
})");
}

TEST_F(Export, WhileUnlockedSealedClipsAndSnippetsAreOpened) {
    // Has to come before the first seal_content, which takes key as it stands at that moment.
    unlock();
    add_clip({.preview = "", .created_at = 1, .cipher = seal_content(key, "sealed clip text", "sealed clip")});
    // A sealed secret is left out even though it opens.
    add_clip({.preview = "", .created_at = 2, .sensitive = true, .cipher = seal_content(key, "sk_live_x", "sk")});
    // A row that does not open goes out with its empty preview as text.
    Key other{};
    // The store does not hold this key. A clip that fails to open does not stop the export,
    // whereas a snippet that fails does, as the next test shows.
    other.fill(9);
    add_clip({.preview = "", .created_at = 3, .cipher = seal_content(other, "elsewhere", "elsewhere")});
    t.with_store([](Store& s) { ASSERT_TRUE(save_snippet(s, std::nullopt, "S", "", "sealed snippet body", kNow)); });
    // With no plain body in the row, the body found in the file below can only come from opening
    // the sealed one.
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM snippets WHERE body IS NULL"), 1);

    auto text = build();
    ASSERT_TRUE(text) << text.error().text;
    auto file = nlohmann::json::parse(*text);
    // Of the three clips the sensitive one is missing, so index 1 is the clip created at 3.
    ASSERT_EQ(file["clips"].size(), 2u);
    EXPECT_EQ(file["clips"][0]["text"], "sealed clip text");
    EXPECT_EQ(file["clips"][1]["text"], "");
    EXPECT_EQ(file["snippets"][0]["body"], "sealed snippet body");
    EXPECT_EQ(text->find("sk_live_x"), std::string::npos);
}

TEST_F(Export, ALockedVaultOrAnUnreadableSnippetStopsTheExport) {
    unlock();
    t.with_store([](Store& s) { ASSERT_TRUE(save_snippet(s, std::nullopt, "S", "", "body", kNow)); });
    // Takes away the key but leaves the sealed snippet in its table, so the whole export is
    // refused.
    t.with_store([](Store& s) { s.key.clear(); });
    auto locked = build();
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().text, "Unlock Fennimar first");

    // A key is in the slot again, so the export gets past the locked check and fails on opening
    // the snippet instead.
    t.with_store([&](Store& s) {
        Key other{};
        other.fill(1);
        s.key.fill(other);
    });
    auto undecryptable = build();
    ASSERT_FALSE(undecryptable);
    EXPECT_EQ(undecryptable.error().text, "This item couldn't be decrypted");
}

TEST_F(Export, ADatabaseFailurePassesItsTextOn) {
    t.with_store([](Store& s) { ASSERT_TRUE(s.db.exec("DROP TABLE snippets")); });
    auto text = build();
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().text, "no such table: snippets");
}

class ExportFile : public ::testing::Test {
protected:
    ScopedUtc utc;
    // Only a scratch directory: it becomes the account's home folder when a test assigns it to
    // folders.home_dir.
    TempDir home;
    SimFolders folders;

    std::filesystem::path make_dir(const char* name) {
        std::filesystem::create_directories(home.path() / name);
        return home.path() / name;
    }
    // A failed read is recorded and gives an empty string, so the caller's comparison still runs.
    std::string read(const std::string& path) {
        auto bytes = read_file(path);
        EXPECT_TRUE(bytes);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }
    // The export written where the command writes it: Downloads, else Documents, else home.
    Result<std::string> write(std::string_view text, int64_t now) {
        auto folder = export_folder(folders);
        if (!folder) return tl::unexpected(folder.error());
        return write_export(*folder, text, now);
    }
    // Counts files and folders directly inside dir, so a temporary file left behind by a write
    // would show up.
    size_t entries(const std::filesystem::path& dir) {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
    }
};

TEST_F(ExportFile, GoesToDownloadsNamedAfterTheLocalMinute) {
    folders.downloads_dir = make_dir("Downloads");
    folders.documents_dir = make_dir("Documents");
    auto path = write("first", kNow);
    ASSERT_TRUE(path) << path.error().text;
    EXPECT_EQ(*path, (home.path() / "Downloads" / "Fennimar-export-2025-12-06-0546.json").string());
    EXPECT_EQ(read(*path), "first");

    // A second export in the same minute replaces the first.
    EXPECT_EQ(write("second", kNow + 19'000).value_or(""), *path);
    EXPECT_EQ(read(*path), "second");
    EXPECT_EQ(entries(*folders.downloads_dir), 1u);
    EXPECT_EQ(entries(*folders.documents_dir), 0u);

    // kNow is 40 seconds into its minute: 19 seconds more is 05:46:59 and keeps the name, 20 more
    // is 05:47:00 and changes it.
    EXPECT_EQ(export_file_name(kNow + 20'000), "Fennimar-export-2025-12-06-0547.json");
}

TEST_F(ExportFile, FallsBackToDocumentsThenHomeThenFailsWithTheLookupsText) {
    folders.documents_dir = make_dir("Documents");
    folders.home_dir = home.path();
    auto path = write("{}", kNow);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, (home.path() / "Documents" / "Fennimar-export-2025-12-06-0546.json").string());

    // An account without Downloads and Documents: the home folder.
    folders.documents_dir.reset();
    // The Documents directory still exists on disk; what decides is that the lookup no longer
    // gives it.
    auto at_home = write("{}", kNow);
    ASSERT_TRUE(at_home) << at_home.error().text;
    EXPECT_EQ(*at_home, (home.path() / "Fennimar-export-2025-12-06-0546.json").string());

    folders.home_dir.reset();
    auto none = write("{}", kNow);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text, "No home folder is set up");
}

TEST_F(ExportFile, AFailedWriteLeavesNoFileBehind) {
    folders.downloads_dir = make_dir("Downloads");
    // A folder squatting on the file name makes the final rename fail.
    std::filesystem::create_directory(*folders.downloads_dir / "Fennimar-export-2025-12-06-0546.json");
    auto path = write("text", kNow);
    ASSERT_FALSE(path);
    EXPECT_NE(path.error().text.find("Fennimar-export-2025-12-06-0546.json"), std::string::npos);
    // The one entry is the squatting folder itself, so nothing written before the failed rename
    // remains.
    EXPECT_EQ(entries(*folders.downloads_dir), 1u);
}

}  // namespace
}  // namespace fen
