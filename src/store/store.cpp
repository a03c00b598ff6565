#include "store/store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "store/clip_counts.hpp"
#include "store/clip_delete.hpp"
#include "store/clip_formats.hpp"
#include "store/picture_text.hpp"
#include "store/sync_journal.hpp"
#include "store/vault_clean_up.hpp"

namespace fen {

namespace {

constexpr const char* kPragmas = "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA busy_timeout=3000;";
// In WAL mode NORMAL still never corrupts the database; it only skips the disk flush at each
// commit, which would otherwise cost several milliseconds per captured clip. A power cut can
// lose the last few captures, never the history.
constexpr const char* kSyncMode = "PRAGMA synchronous=NORMAL;";
// What the user deletes or seals must not stay readable in the files:
// - secure_delete overwrites a deleted row's bytes, and every page that falls free, with zeros;
// - temporary tables and sorts stay in memory, never in a file of /tmp;
// - the log, which earlier frames of rewritten pages keep until written over, is cut back to
//   4 MiB whenever it starts again from its beginning (the operations that remove content
//   empty it at once, see store/wipe.hpp).
constexpr const char* kPrivacy =
    "PRAGMA secure_delete=ON; PRAGMA temp_store=MEMORY; PRAGMA journal_size_limit=4194304;";

constexpr const char* kSchema = R"SQL(
    CREATE TABLE IF NOT EXISTS folders (
      id INTEGER PRIMARY KEY,
      name TEXT NOT NULL UNIQUE COLLATE NOCASE,
      color TEXT NOT NULL,
      position INTEGER NOT NULL DEFAULT 0
    );
    CREATE TABLE IF NOT EXISTS clips (
      id INTEGER PRIMARY KEY,
      kind TEXT NOT NULL,
      text TEXT,
      preview TEXT NOT NULL DEFAULT '',
      cipher BLOB,
      image TEXT,
      width INTEGER,
      height INTEGER,
      bytes INTEGER NOT NULL DEFAULT 0,
      lines INTEGER NOT NULL DEFAULT 1,
      hash TEXT NOT NULL UNIQUE,
      created_at INTEGER NOT NULL,
      used_at INTEGER NOT NULL,
      uses INTEGER NOT NULL DEFAULT 0,
      pinned INTEGER NOT NULL DEFAULT 0,
      folder_id INTEGER REFERENCES folders(id) ON DELETE SET NULL,
      sensitive INTEGER NOT NULL DEFAULT 0,
      source TEXT
    );
    CREATE INDEX IF NOT EXISTS clips_used ON clips(used_at DESC);
    CREATE INDEX IF NOT EXISTS clips_folder ON clips(folder_id);
    CREATE VIRTUAL TABLE IF NOT EXISTS clips_fts USING fts5(text, content='clips', content_rowid='id', tokenize='unicode61 remove_diacritics 2');
    CREATE TRIGGER IF NOT EXISTS clips_au AFTER UPDATE OF text ON clips BEGIN
      INSERT INTO clips_fts(clips_fts, rowid, text) VALUES ('delete', old.id, old.text);
      INSERT INTO clips_fts(rowid, text) VALUES (new.id, new.text);
    END;
    CREATE TABLE IF NOT EXISTS snippets (
      id INTEGER PRIMARY KEY,
      name TEXT NOT NULL,
      keyword TEXT NOT NULL DEFAULT '',
      body TEXT,
      cipher BLOB,
      uses INTEGER NOT NULL DEFAULT 0,
      used_at INTEGER NOT NULL DEFAULT 0,
      created_at INTEGER NOT NULL
    );
    CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
)SQL";

// The history's order (pinned first, then most recently used) served by an index, so that a
// listing reads the first rows instead of sorting the whole table. Kept apart from the schema
// batch above; like it, it is created when missing and changes nothing on later starts.
constexpr const char* kOrderIndex = "CREATE INDEX IF NOT EXISTS clips_pinned_used ON clips(pinned DESC, used_at DESC);";

// Creates a folder and its missing parents. Folders we create are private to the user (a
// clipboard history holds private text); parents that already exist keep their mode.
Status make_private_dirs(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return {};
    fs::path parent = dir.parent_path();
    if (!parent.empty() && parent != dir) {
        if (auto r = make_private_dirs(parent); !r) return r;
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail(std::error_code(errno, std::generic_category()).message() + ": " + dir.string());
    }
    if (!fs::is_directory(dir, ec)) return fail("Not a directory: " + dir.string());
    return {};
}

// The data folder and the images folder are the user's alone even when something else made them
// first (a folder made by hand, or by an older version, with 0755), and so are the database and
// its log and shared-memory files: SQLite gives the log and shared memory the database file's
// own mode, so the database is made 0600 before SQLite first opens it.
Status make_private(const std::filesystem::path& dir) {
    if (auto r = make_private_dirs(dir); !r) return r;
    if (::chmod(dir.c_str(), 0700) != 0) {
        return fail(std::error_code(errno, std::generic_category()).message() + ": " + dir.string());
    }
    return {};
}

Status make_private_database(const std::filesystem::path& db_path) {
    int fd = ::open(db_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail(std::error_code(errno, std::generic_category()).message() + ": " + db_path.string());
    int changed = ::fchmod(fd, 0600);
    int error = errno;
    ::close(fd);
    if (changed != 0) return fail(std::error_code(error, std::generic_category()).message() + ": " + db_path.string());
    for (const char* suffix : {"-wal", "-shm"}) {
        std::string path = db_path.string() + suffix;
        if (::chmod(path.c_str(), 0600) != 0 && errno != ENOENT) {
            return fail(std::error_code(errno, std::generic_category()).message() + ": " + path);
        }
    }
    return {};
}

}  // namespace

std::filesystem::path resolve_data_dir() {
    if (const char* env = std::getenv("FENNIMAR_DATA_DIR")) return std::filesystem::path(env);
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && xdg[0] == '/') return std::filesystem::path(xdg) / "com.fennimar.app";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::filesystem::path(home) / ".local" / "share" / "com.fennimar.app";
    return std::filesystem::path(".");
}

std::filesystem::path database_file(const std::filesystem::path& data_dir) { return data_dir / "fennimar.db"; }

Result<std::unique_ptr<Store>> open_store(const std::filesystem::path& data_dir) {
    if (auto r = make_private(data_dir); !r) return tl::unexpected(r.error());
    auto store = std::make_unique<Store>();
    store->data_dir = data_dir;
    store->images = data_dir / "images";
    // SQLite's own words alone ("file is not a database") don't tell a user which file to look
    // at, so every failure of the database's steps names it. Nothing here repairs or replaces it.
    const std::string db_path = database_file(data_dir).string();
    auto in_db_file = [&](const Error& e) { return fail(db_path + ": " + e.text); };
    if (auto r = make_private_database(db_path); !r) return tl::unexpected(r.error());
    auto db = Db::open(db_path);
    if (!db) return in_db_file(db.error());
    store->db = std::move(*db);
    for (const char* batch : {kPragmas, kSyncMode, kPrivacy, kSchema, kClipsInsertTrigger, kClipsDeleteTrigger, kOrderIndex}) {
        if (auto r = store->db.exec(batch); !r) return in_db_file(r.error());
    }
    if (auto r = ensure_picture_text_schema(store->db); !r) return in_db_file(r.error());
    if (auto r = ensure_clip_formats_schema(store->db); !r) return in_db_file(r.error());
    if (auto r = prepare_clip_counts(store->db); !r) return in_db_file(r.error());
    store->sync_journal = sync_journal_exists(store->db);
    if (auto r = make_private(store->images); !r) return tl::unexpected(r.error());
    // What a kill or a full disk kept the last turning on of the vault from finishing. The store
    // works without it, so its failure leaves it pending for the next open instead.
    (void)finish_clean_up(*store);
    // The kept clips of a clearing of the loose ones that a kill stopped halfway, put back.
    (void)finish_clearing(*store);
    // What a kill kept the last removal's erasure from finishing: left to the background
    // erasure, as a removal is; without the marker it would wait for the next removal.
    (void)resume_erasure(*store);
    return store;
}

}  // namespace fen
