/*
 * Reads named members out of a command's JSON arguments, turning a missing or mistyped one into an
 * error value rather than an exception. The typed readers share one lookup, pass its error on
 * unchanged, and test the JSON type before converting. Integers go through one range-checked
 * conversion, so a number that does not fit is refused, not rounded or wrapped.
 */
#include "app/args.hpp"

#include <limits>

namespace fen {

using json = nlohmann::json;

namespace {
// Static because Args keeps a reference to the object it reads; a temporary would be gone once the
// constructor returned.
const json& empty_object() {
    static const json empty = json::object();
    return empty;
}
}  // namespace

// The command name is copied but the object is only referenced, so the caller's JSON must outlive
// this Args. Null, arrays and other non-objects read as having no members.
Args::Args(std::string_view command, const json& object)
    : command_(command), object_(object.is_object() ? object : empty_object()) {}

Error Args::invalid(const char* name, const std::string& detail) const {
    return Error{"invalid args `" + std::string(name) + "` for command `" + command_ + "`: " + detail};
}

Result<json> Args::member(const char* name) const {
    auto it = object_.find(name);
    if (it == object_.end()) {
        return tl::unexpected(invalid(name, "command " + command_ + " missing required key " + name));
    }
    return *it;
}

std::optional<int64_t> as_int64(const json& value) {
    // Unsigned goes first because is_number_integer() is true for unsigned values too:
    // 9223372036854775808 has to be refused here, not wrapped to a negative number by the signed
    // read below.
    if (value.is_number_unsigned()) {
        auto v = value.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(v);
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    return std::nullopt;
}

namespace {
std::string type_error(const json& found, const char* expected) {
    return std::string("invalid type: ") + found.type_name() + ", expected " + expected;
}
}  // namespace

Result<int64_t> Args::integer(const char* name) const {
    auto v = member(name);
    if (!v) return tl::unexpected(v.error());
    if (auto i = as_int64(*v)) return *i;
    return tl::unexpected(invalid(name, type_error(*v, "i64")));
}

Result<std::optional<int64_t>> Args::integer_or_null(const char* name) const {
    auto v = member(name);
    if (!v) return tl::unexpected(v.error());
    if (v->is_null()) return std::optional<int64_t>();
    if (auto i = as_int64(*v)) return std::optional<int64_t>(*i);
    return tl::unexpected(invalid(name, type_error(*v, "i64 or null")));
}

Result<bool> Args::boolean(const char* name) const {
    auto v = member(name);
    if (!v) return tl::unexpected(v.error());
    if (v->is_boolean()) return v->get<bool>();
    return tl::unexpected(invalid(name, type_error(*v, "a boolean")));
}

// Only absence gives the default; a member that is present but null is still an error.
Result<bool> Args::boolean_or(const char* name, bool absent) const {
    if (!object_.is_object() || !object_.contains(name)) return absent;
    return boolean(name);
}

Result<std::string> Args::text(const char* name) const {
    auto v = member(name);
    if (!v) return tl::unexpected(v.error());
    if (v->is_string()) return v->get<std::string>();
    return tl::unexpected(invalid(name, type_error(*v, "a string")));
}

Result<std::vector<int64_t>> Args::integers(const char* name) const {
    auto v = member(name);
    if (!v) return tl::unexpected(v.error());
    if (!v->is_array()) return tl::unexpected(invalid(name, type_error(*v, "a sequence")));
    std::vector<int64_t> out;
    out.reserve(v->size());
    for (const auto& item : *v) {
        auto i = as_int64(item);
        // One bad item fails the whole list, and the error names that item's type, not the
        // array's: [1, "a"] reports a string.
        if (!i) return tl::unexpected(invalid(name, type_error(item, "i64")));
        out.push_back(*i);
    }
    return out;
}

Result<json> Args::value(const char* name) const { return member(name); }

}  // namespace fen
