#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace fen {

// The named arguments of one command call. Every reader fails with the bridge's argument
// error, which names the command and the argument, when the member is missing or of the
// wrong JSON type; "…_or_null" readers accept null.
class Args {
public:
    Args(std::string_view command, const nlohmann::json& object);

    // Whether the member is there at all, for the few that may be left out.
    bool has(const char* name) const { return object_.contains(name); }
    Result<int64_t> integer(const char* name) const;
    Result<std::optional<int64_t>> integer_or_null(const char* name) const;
    Result<bool> boolean(const char* name) const;
    // A boolean that may be left out, taking `absent` then.
    Result<bool> boolean_or(const char* name, bool absent) const;
    Result<std::string> text(const char* name) const;
    Result<std::vector<int64_t>> integers(const char* name) const;
    // The member as it stands, for records with reading rules of their own.
    Result<nlohmann::json> value(const char* name) const;

    // The argument error for a member whose content was rejected by its own reader.
    Error invalid(const char* name, const std::string& detail) const;

private:
    Result<nlohmann::json> member(const char* name) const;
    std::string command_;
    const nlohmann::json& object_;
};

// A JSON number that holds a 64-bit signed integer (no fraction, no exponent form).
std::optional<int64_t> as_int64(const nlohmann::json& value);

}  // namespace fen
