#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace fen::cli {

// How long ago `at` was, seen from `now` (milliseconds since the epoch), in the words of the
// windows' lists: "just now", "5 min ago", "3 h ago", "yesterday", the weekday within a week,
// else the local date ("4 Mar", with the year when it is not this year's).
std::string relative_age(int64_t at, int64_t now);

// The rows of a list_clips result, one line each: id, kind, age and the one-line preview,
// in aligned columns. A locked clip reads "Locked" and a sensitive one shows its masked
// preview, as in the windows; control and invisible formatting characters reach the terminal
// only as visible marks (base/visible_text.hpp).
std::string list_lines(const nlohmann::json& rows, int64_t now);

// sync_status for a person: whether sync is on and where, the other computers and when each
// was last heard from, the last error and the files passed over.
std::string sync_lines(const nlohmann::json& status, int64_t now);

}  // namespace fen::cli
