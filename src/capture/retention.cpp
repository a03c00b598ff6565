/*
 * Deletes clips that have outlived the retention rules, on a detached background thread. A pass
 * holds the store lock while it reads the settings, gathers ids from the rule queries into one
 * list and hands that to delete_clip_rows, so other users of the lock cannot change clips between
 * selection and deletion.
 */
#include "capture/retention.hpp"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "store/clip_delete.hpp"
#include "store/settings.hpp"

namespace fen {
namespace {

// Pinned clips and clips filed in a folder are exempt from every rule.
constexpr const char* kSelectExpiredSensitive =
    "SELECT id FROM clips WHERE sensitive = 1 AND pinned = 0 AND folder_id IS NULL AND created_at < ?1";
constexpr const char* kSelectTooOld = "SELECT id FROM clips WHERE pinned = 0 AND folder_id IS NULL AND used_at < ?1";
// SQLite accepts OFFSET only after a LIMIT, and -1 means no limit. With ?1 = 100 and 103 eligible
// clips, the 100 most recently used are skipped and the other 3 selected.
constexpr const char* kSelectBeyondCount =
    "SELECT id FROM clips WHERE pinned = 0 AND folder_id IS NULL ORDER BY used_at DESC LIMIT -1 OFFSET ?1";

// Appends the ids the statement selects with ?1 bound to `value`.
Status collect_ids(Db& db, const char* sql, int64_t value, std::vector<int64_t>& ids) {
    auto stmt = db.prepare(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, value);
    while (true) {
        auto row = stmt->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return {};
        ids.push_back(stmt->int64(0));
    }
}

// The ids the three rules select, sorted and without duplicates.
Result<std::vector<int64_t>> select_expired(Db& db, int64_t now) {
    Settings settings = load_settings(db);
    std::vector<int64_t> ids;
    if (auto r = collect_ids(db, kSelectExpiredSensitive, now - kSensitiveLifetimeMs, ids); !r) {
        return tl::unexpected(r.error());
    }
    // Zero turns the age rule off; without this check the cutoff would be `now` and select every
    // eligible clip used before it.
    if (settings.keepDays != 0) {
        int64_t cutoff = now - static_cast<int64_t>(settings.keepDays) * kDayMs;
        if (auto r = collect_ids(db, kSelectTooOld, cutoff, ids); !r) return tl::unexpected(r.error());
    }
    if (auto r = collect_ids(db, kSelectBeyondCount, static_cast<int64_t>(settings.maxItems), ids); !r) {
        return tl::unexpected(r.error());
    }
    std::sort(ids.begin(), ids.end());
    // A clip can fall under several rules at once, and unique drops only neighbouring repeats,
    // hence the sort first.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

}  // namespace

int64_t retention_pass(const CaptureContext& app) {
    int64_t deleted = 0;
    {
        auto store = app.store.lock();
        int64_t now = app.clock.now_ms();
        auto ids = select_expired(store->db, now);
        // Background work reports nothing: a failed pass is simply tried again next time.
        if (!ids) return 0;
        auto result = delete_clip_rows(*store, *ids, now);
        if (!result) return 0;
        deleted = *result;
    }
    // The block above has ended, so the lock is free, as clips_changed requires.
    if (deleted > 0) {
        app.clips_changed();
    }
    return deleted;
}

void start_retention(const CaptureContext& app) {
    // The copied context still refers to the caller's store and clock, so both must outlive this
    // endless thread.
    std::thread([app] {
        while (true) {
            retention_pass(app);
            std::this_thread::sleep_for(std::chrono::seconds(kRetentionIntervalSeconds));
        }
    }).detach();
}

}  // namespace fen
