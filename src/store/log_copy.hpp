#pragma once
// Copying the write-ahead log back into the database file without the store lock, for a long
// run of short writes (a sync pass taking in another computer's history).
//
// On its own, SQLite copies the log back in the commit that takes it past 1,000 pages: tens of
// milliseconds of copying and flushing to disk inside that commit, and so under the store lock,
// longer than a capture holds it. For the time of such a run the store's connection leaves the
// copying, and a connection of its own does it between the run's holds, copying only what no
// reader still needs (a passive checkpoint), so that the log stays short. The erasure
// (store/erasure.hpp) copies and empties the log on the store's connection as before; while
// one of the two copies, the other's attempt gives way at once and is tried again later.
#include <filesystem>

#include "base/error.hpp"
#include "store/db.hpp"

namespace fen {

// Turns SQLite's own copying of the log off on the store's connection, or back on (at 1,000
// pages, SQLite's default). The caller holds the store lock.
enum class LogCopying { Off, On };
Status set_log_copying(Db& db, LogCopying copying);

class LogCopier {
public:
    // A connection of its own to the store's database file (the file must exist).
    static Result<LogCopier> open(const std::filesystem::path& db_path);
    // Copies what it can of the log into the database file, without waiting for anyone. Runs
    // without the store lock, on one thread at a time.
    Status copy();

private:
    explicit LogCopier(Db db) : db_(std::move(db)) {}
    Db db_;
};

}  // namespace fen
