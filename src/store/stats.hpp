#pragma once
#include <cstdint>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "store/store.hpp"

namespace fen {

// The counts the sidebar shows: members total, today (first captured since local midnight),
// pinned, byKind ([kind, count] pairs, most frequent first) and bytes, in that order. Never
// opens content, so sealed and locked clips count like the others. The caller holds the
// store lock.
Result<nlohmann::ordered_json> stats(Store& store, int64_t now);

}  // namespace fen
