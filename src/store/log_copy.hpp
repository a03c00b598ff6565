#pragma once
// Copying the write-ahead log back into the database file without the store lock: for a long
// run of short writes (a sync pass taking in another computer's history) and for the erasure's
// copies of the log, which wait for the disk.
//
// On its own, SQLite copies the log back in the commit that takes it past 1,000 pages: tens of
// milliseconds of copying and flushing to disk inside that commit, and so under the store lock,
// longer than a capture holds it. For the time of such a run the store's connection leaves the
// copying, and a connection of its own does it between the run's holds, copying only what no
// reader still needs (a passive checkpoint), so that the log stays short. While one of the
// two copies, the other's attempt gives way at once and is tried again later.
//
// The store's connection removes the log as it closes only when it is the last connection to
// the file: a copy's connection is open only for the copy, and none opens once the store
// closes (LogCopyGate), so that the log goes with the store at every end.
#include <filesystem>
#include <memory>
#include <mutex>

#include "base/error.hpp"
#include "store/db.hpp"

namespace fen {

// Turns SQLite's own copying of the log off on the store's connection, or back on (at 1,000
// pages, SQLite's default). The caller holds the store lock.
enum class LogCopying { Off, On };
Status set_log_copying(Db& db, LogCopying copying);

// Whether copies may still open their connection; one for each store, shared with its copiers.
struct LogCopyGate {
    std::mutex mutex;  // held for each copy, and for the closing
    bool closed = false;
};

// Shuts the gate, after the copy under way: from then on no copy opens a connection.
void close_log_copies(LogCopyGate& gate);

class LogCopier {
public:
    LogCopier(std::filesystem::path db_path, std::shared_ptr<LogCopyGate> gate)
        : db_path_(std::move(db_path)), gate_(std::move(gate)) {}
    // Copies what it can of the log into the database file, without waiting for anyone, and with
    // Empty empties the log too (failing when a reader keeps it). Runs without the store lock.
    // False when the store has closed, and nothing was done.
    enum class Copy { Passive, Empty };
    Result<bool> copy(Copy how = Copy::Passive);

private:
    std::filesystem::path db_path_;
    std::shared_ptr<LogCopyGate> gate_;
};

}  // namespace fen
