#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "vault/secret_text.hpp"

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
    // What the user must do before sync goes on (enter the passphrase again), else empty.
    std::string rejoin;
};

// Sync's part of the running program. Lock order: the pass lock, then the store lock; the
// report's lock and the passphrase's lock are taken alone (the passphrase's with nothing else
// but the pass lock, while it is read).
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

    // The sync passphrase typed at turn-on (or again to rejoin), kept in guarded memory until
    // the folder's key is settled: until then another computer's key file, made at the same
    // moment, may still arrive and win, and this computer moves to it without asking. Never
    // written anywhere; wiped when sync is turned off, the vault locked or the program ended.
    void hold_passphrase(std::string_view passphrase) {
        std::lock_guard lock(secret_mutex_);
        passphrase_.hold(passphrase);
    }
    void forget_passphrase() {
        std::lock_guard lock(secret_mutex_);
        passphrase_.clear();
    }
    // Calls `use` with the passphrase while it is held; false when it is not.
    template <class F>
    bool with_passphrase(F&& use) {
        std::lock_guard lock(secret_mutex_);
        return passphrase_.read(use);
    }

private:
    std::mutex report_mutex_;
    SyncReport report_;
    std::mutex secret_mutex_;
    SecretText passphrase_;
};

}  // namespace fen
