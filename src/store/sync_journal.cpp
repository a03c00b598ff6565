/*
 * Keeps a table of changed rows that a sync pass reads in order and then clears. The flag in the
 * store decides whether changes are noted, while the table itself holds the entries, so starting
 * and stopping keep the two in step. Entries are ordered by seq: noting adds at the end, reading
 * goes upward from a given seq, and forgetting deletes by seq.
 */
#include "store/sync_journal.hpp"

#include "store/clip_delete.hpp"

namespace fen {

namespace {

// The UNIQUE key includes deleted, so one row can have a saved and a deleted entry side by side,
// each with its own place.
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS sync_journal ("
    " seq INTEGER PRIMARY KEY, what INTEGER NOT NULL, id INTEGER NOT NULL, deleted INTEGER NOT NULL, hash TEXT,"
    " UNIQUE (what, id, deleted))";
constexpr const char* kDrop = "DROP TABLE IF EXISTS sync_journal";
constexpr const char* kExists = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sync_journal'";
// A row noted again keeps one entry; its place moves to the end.
constexpr const char* kNoteSaved =
    "INSERT INTO sync_journal(what, id, deleted) VALUES (?1, ?2, 0) "
    "ON CONFLICT(what, id, deleted) DO UPDATE SET seq = (SELECT MAX(seq) + 1 FROM sync_journal)";
// A deletion noted again replaces its entry, hash included, under a new seq.
constexpr const char* kNoteDeleted =
    "INSERT OR REPLACE INTO sync_journal(what, id, deleted, hash) VALUES (?1, ?2, 1, ?3)";
constexpr const char* kRead =
    "SELECT seq, what, id, deleted, hash FROM sync_journal WHERE seq > ?1 ORDER BY seq LIMIT ?2";

// These numbers are stored in the table and written out in note_everything (0 clips, 1 folders, 2
// snippets), so the enum's order must not change.
int64_t what_number(Synced what) { return static_cast<int64_t>(what); }

}  // namespace

bool sync_journal_exists(Db& db) {
    auto stmt = db.prepare(kExists);
    if (!stmt) return false;
    auto row = stmt->step();
    return row && *row;
}

// The flag is set only once the table exists; if creating it fails, noting stays as it was.
Status start_sync_journal(Store& store) {
    if (auto r = store.db.exec(kCreate); !r) return r;
    store.sync_journal = true;
    return {};
}

// The flag goes first, so noting is off even when the drop fails.
Status stop_sync_journal(Store& store) {
    store.sync_journal = false;
    return store.db.exec(kDrop);
}

void note_change(Store& store, Synced what, const std::vector<int64_t>& ids, Change change) {
    if (!store.sync_journal || ids.empty()) return;
    if (change == Change::Saved) {
        auto stmt = store.db.prepare(kNoteSaved);
        if (!stmt) return;
        for (int64_t id : ids) {
            stmt->bind(1, what_number(what)).bind(2, id);
            (void)stmt->run();
            (void)stmt->reset();
        }
        return;
    }
    // Clips are named by their hash as well; folders and snippets by the id the pass knows.
    std::vector<std::pair<int64_t, std::optional<std::string>>> rows;
    if (what == Synced::Clip) {
        // The hash is read from the clip's own row, so an id already gone from clips gets no
        // entry.
        auto select = store.db.prepare("SELECT id, hash FROM clips WHERE id IN (" + id_list(ids) + ")");
        if (!select) return;
        while (true) {
            auto row = select->step();
            if (!row || !*row) break;
            rows.emplace_back(select->int64(0), select->text(1));
        }
    } else {
        for (int64_t id : ids) rows.emplace_back(id, std::nullopt);
    }
    auto stmt = store.db.prepare(kNoteDeleted);
    if (!stmt) return;
    for (const auto& [id, hash] : rows) {
        stmt->bind(1, what_number(what)).bind(2, id).bind(3, hash);
        (void)stmt->run();
        (void)stmt->reset();
    }
}

// Entries already there keep their place because of OR IGNORE. On an empty journal, folders get
// the lowest seqs, then snippets, then clips from the least recently used, and read_journal
// returns them in that order.
Status note_everything(Store& store) {
    if (!store.sync_journal) return {};
    return store.db.exec(
        "INSERT OR IGNORE INTO sync_journal(what, id, deleted) SELECT 1, id, 0 FROM folders ORDER BY position;"
        "INSERT OR IGNORE INTO sync_journal(what, id, deleted) SELECT 2, id, 0 FROM snippets ORDER BY id;"
        "INSERT OR IGNORE INTO sync_journal(what, id, deleted) SELECT 0, id, 0 FROM clips WHERE sensitive = 0 "
        "ORDER BY used_at;");
}

// To page, pass the last seq received: with seqs 1, 2 and 5 and a limit of 2, after_seq 0 gives 1
// and 2, then after_seq 2 gives 5. A failed step returns the error, not the entries read so far.
Result<std::vector<JournalEntry>> read_journal(Db& db, int64_t after_seq, int limit) {
    auto stmt = db.prepare(kRead);
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, after_seq).bind(2, int64_t{limit});
    std::vector<JournalEntry> entries;
    while (true) {
        auto row = stmt->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) break;
        JournalEntry e;
        e.seq = stmt->int64(0);
        e.what = static_cast<Synced>(stmt->int64(1));
        e.id = stmt->int64(2);
        e.change = stmt->int64(3) ? Change::Deleted : Change::Saved;
        e.hash = stmt->text_or_null(4);
        entries.push_back(std::move(e));
    }
    return entries;
}

Status forget_journal(Db& db, const std::vector<JournalEntry>& entries) {
    // By place: an entry noted again meanwhile has moved and stays for the next pass.
    auto stmt = db.prepare("DELETE FROM sync_journal WHERE seq = ?1");
    if (!stmt) return tl::unexpected(stmt.error());
    for (const auto& e : entries) {
        stmt->bind(1, e.seq);
        if (auto r = stmt->run(); !r) return r;
        (void)stmt->reset();
    }
    return {};
}

}  // namespace fen
