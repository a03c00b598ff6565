#pragma once
// Reading a request that comes from outside the program: a D-Bus call, a page's message, a line
// of the headless bridge. Copying, comparing and writing a JSON value recurse once per level,
// so a value nested a hundred thousand levels deep would end the program on its stack; such a
// value is refused while it is read, before anything is built from it.
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace fen {

// Deeper than any request of ours (the settings record is the deepest, at three levels).
constexpr int kMaxRequestDepth = 32;
constexpr const char* kRequestTooDeep = "The request is nested too deeply";
constexpr const char* kRequestNotJson = "The request is not valid JSON";

// The value, or kRequestNotJson for text that is not JSON, or kRequestTooDeep for arrays and
// objects nested more than kMaxRequestDepth levels deep.
Result<nlohmann::json> read_request_json(std::string_view text);

}  // namespace fen
