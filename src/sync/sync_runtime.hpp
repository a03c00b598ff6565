#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace fen {

// A file of the sync folder that a pass did not apply, and why.
struct SyncSkip {
    std::string file;
    std::string reason;
};

// What the last pass found, for sync_status.
struct SyncReport {
    std::string last_error;
    // Why the pass waited instead of running (the vault is locked), else empty.
    std::string waiting;
    std::vector<SyncSkip> skipped;
    int64_t last_pass = 0;
};

// Sync's part of the running program. Lock order: the pass lock, then the store lock; the
// report's lock is taken alone.
class SyncRuntime {
public:
    // One pass at a time, and turning sync on or off never in the middle of one.
    std::mutex pass;

    SyncReport report() {
        std::lock_guard lock(report_mutex_);
        return report_;
    }
    void set_report(SyncReport report) {
        std::lock_guard lock(report_mutex_);
        report_ = std::move(report);
    }

private:
    std::mutex report_mutex_;
    SyncReport report_;
};

}  // namespace fen
