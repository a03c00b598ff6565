#include "store/log_copy.hpp"

namespace fen {

namespace {

constexpr const char* kCopyingOff = "PRAGMA wal_autocheckpoint=0";
constexpr const char* kCopyingOn = "PRAGMA wal_autocheckpoint=1000";
constexpr const char* kCopy = "PRAGMA wal_checkpoint(PASSIVE)";

}  // namespace

Status set_log_copying(Db& db, LogCopying copying) {
    return db.exec(copying == LogCopying::Off ? kCopyingOff : kCopyingOn);
}

Result<LogCopier> LogCopier::open(const std::filesystem::path& db_path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(db_path, ec)) return fail("No database file: " + db_path.string());
    auto db = Db::open(db_path.string());
    if (!db) return tl::unexpected(db.error());
    return LogCopier(std::move(*db));
}

Status LogCopier::copy() {
    auto stmt = db_.prepare(kCopy);
    if (!stmt) return tl::unexpected(stmt.error());
    // The checkpoint runs in this step. Its result row is not read, so a copy that readers cut
    // short still counts as success.
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    return {};
}

}  // namespace fen
