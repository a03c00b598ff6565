#include "store/clip_counts.hpp"

namespace fen {
namespace {

constexpr const char* kFindCounts = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'clip_counts'";

// Rows are never removed: a kind whose clips are all gone keeps a row of zeros, which the
// statistics leave out. Every change of a clip's kind, pin or size passes through these
// triggers, whichever code makes it (capture, pins, deletion, retention, the vault).
constexpr const char* kCounts = R"SQL(
    CREATE TABLE IF NOT EXISTS clip_counts (
      kind TEXT PRIMARY KEY,
      clips INTEGER NOT NULL,
      pinned INTEGER NOT NULL,
      bytes INTEGER NOT NULL
    ) WITHOUT ROWID;
    CREATE TRIGGER IF NOT EXISTS clip_counts_ai AFTER INSERT ON clips BEGIN
      INSERT INTO clip_counts(kind, clips, pinned, bytes) VALUES (new.kind, 1, new.pinned = 1, new.bytes)
        ON CONFLICT(kind) DO UPDATE SET clips = clips + 1, pinned = pinned + excluded.pinned, bytes = bytes + excluded.bytes;
    END;
    CREATE TRIGGER IF NOT EXISTS clip_counts_ad AFTER DELETE ON clips BEGIN
      UPDATE clip_counts SET clips = clips - 1, pinned = pinned - (old.pinned = 1), bytes = bytes - old.bytes
        WHERE kind = old.kind;
    END;
    CREATE TRIGGER IF NOT EXISTS clip_counts_au AFTER UPDATE OF kind, pinned, bytes ON clips BEGIN
      UPDATE clip_counts SET clips = clips - 1, pinned = pinned - (old.pinned = 1), bytes = bytes - old.bytes
        WHERE kind = old.kind;
      INSERT INTO clip_counts(kind, clips, pinned, bytes) VALUES (new.kind, 1, new.pinned = 1, new.bytes)
        ON CONFLICT(kind) DO UPDATE SET clips = clips + 1, pinned = pinned + excluded.pinned, bytes = bytes + excluded.bytes;
    END;
    CREATE INDEX IF NOT EXISTS clips_created ON clips(created_at);
)SQL";

constexpr const char* kFillCounts =
    "INSERT INTO clip_counts(kind, clips, pinned, bytes) "
    "SELECT kind, COUNT(*), COALESCE(SUM(pinned = 1), 0), COALESCE(SUM(bytes), 0) FROM clips GROUP BY kind";

Result<bool> counts_exist(Db& db) {
    auto find = db.prepare(kFindCounts);
    if (!find) return tl::unexpected(find.error());
    return find->step();
}

}  // namespace

Status set_count_triggers_aside(Db& db) {
    return db.exec("DROP TRIGGER IF EXISTS clip_counts_ai; DROP TRIGGER IF EXISTS clip_counts_ad;");
}

// Every statement of kCounts creates only what is missing.
Status recount_clips(Db& db) {
    if (auto r = db.exec("DELETE FROM clip_counts"); !r) return r;
    if (auto r = db.exec(kFillCounts); !r) return r;
    return db.exec(kCounts);
}

Status prepare_clip_counts(Db& db) {
    auto tx = Transaction::begin(db);
    if (!tx) return tl::unexpected(tx.error());
    auto present = counts_exist(db);
    if (!present) return tl::unexpected(present.error());
    if (auto r = db.exec(kCounts); !r) return r;
    if (!*present) {
        if (auto r = db.exec(kFillCounts); !r) return r;
    }
    return tx->commit();
}

}  // namespace fen
