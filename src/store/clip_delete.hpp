#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "store/store.hpp"

namespace fen {

// Ids written as decimal integers joined by "," for an "IN (…)" list. Ids are numbers, so
// they are written into the statement rather than bound.
std::string id_list(const std::vector<int64_t>& ids);

// Deletes the clips with these ids and then their picture files; gives the number of rows
// deleted. The caller holds the store lock and sends the events.
Result<int64_t> delete_clip_rows(Store& store, const std::vector<int64_t>& ids);

}  // namespace fen
