#include "store/log_copy.hpp"

#include "store/wipe.hpp"

namespace fen {

namespace {

constexpr const char* kCopyingOff = "PRAGMA wal_autocheckpoint=0";
constexpr const char* kCopyingOn = "PRAGMA wal_autocheckpoint=1000";
constexpr const char* kCopy = "PRAGMA wal_checkpoint(PASSIVE)";

}  // namespace

Status set_log_copying(Db& db, LogCopying copying) {
    return db.exec(copying == LogCopying::Off ? kCopyingOff : kCopyingOn);
}

void close_log_copies(LogCopyGate& gate) {
    std::lock_guard hold(gate.mutex);
    gate.closed = true;
}

Result<bool> LogCopier::copy(Copy how) {
    std::lock_guard hold(gate_->mutex);
    if (gate_->closed) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(db_path_, ec)) return fail("No database file: " + db_path_.string());
    auto db = Db::open(db_path_.string());
    if (!db) return tl::unexpected(db.error());
    if (how == Copy::Empty) {
        if (auto r = empty_log(*db); !r) return tl::unexpected(r.error());
        return true;
    }
    auto stmt = db->prepare(kCopy);
    if (!stmt) return tl::unexpected(stmt.error());
    if (auto row = stmt->step(); !row) return tl::unexpected(row.error());
    return true;
}

}  // namespace fen
