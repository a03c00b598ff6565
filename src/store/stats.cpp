#include "store/stats.hpp"

#include <optional>

#include "store/query.hpp"

namespace fen {
namespace {

using json = nlohmann::ordered_json;

// The per-kind counts are kept by triggers (store/clip_counts.cpp), so these read a handful of
// rows instead of scanning the history. Ties between kinds come out in descending order of the
// kind's name, the order the grouping over the whole table gave.
constexpr const char* kCountByKind =
    "SELECT kind, clips FROM clip_counts WHERE clips > 0 ORDER BY clips DESC, kind DESC";
constexpr const char* kCountAll = "SELECT COALESCE(SUM(clips), 0) FROM clip_counts";
constexpr const char* kCountPinned = "SELECT COALESCE(SUM(pinned), 0) FROM clip_counts";
constexpr const char* kSumBytes = "SELECT COALESCE(SUM(bytes), 0) FROM clip_counts";
// A range of the index on created_at: only today's rows are read.
constexpr const char* kCountSince = "SELECT COUNT(*) FROM clips WHERE created_at >= ?1";

Result<json> count_by_kind(Db& db) {
    auto stmt = db.prepare(kCountByKind);
    if (!stmt) return tl::unexpected(stmt.error());
    json pairs = json::array();
    while (true) {
        auto row = stmt->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return pairs;
        pairs.push_back(json::array({stmt->text(0), stmt->int64(1)}));
    }
}

// The one integer of a statement with at most one parameter.
Result<int64_t> single_number(Db& db, const char* sql, std::optional<int64_t> param = std::nullopt) {
    auto stmt = db.prepare(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    if (param) stmt->bind(1, *param);
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    return *row ? stmt->int64(0) : 0;
}

}  // namespace

Result<nlohmann::ordered_json> stats(Store& store, int64_t now) {
    auto today = single_number(store.db, kCountSince, start_of_today(now));
    if (!today) return tl::unexpected(today.error());
    auto by_kind = count_by_kind(store.db);
    if (!by_kind) return tl::unexpected(by_kind.error());
    auto total = single_number(store.db, kCountAll);
    if (!total) return tl::unexpected(total.error());
    auto pinned = single_number(store.db, kCountPinned);
    if (!pinned) return tl::unexpected(pinned.error());
    auto bytes = single_number(store.db, kSumBytes);
    if (!bytes) return tl::unexpected(bytes.error());

    json result;
    result["total"] = *total;
    result["today"] = *today;
    result["pinned"] = *pinned;
    result["byKind"] = std::move(*by_kind);
    result["bytes"] = *bytes;
    return result;
}

}  // namespace fen
