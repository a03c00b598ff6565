#include "app/json_input.hpp"

namespace fen {

Result<nlohmann::json> read_request_json(std::string_view text) {
    bool too_deep = false;
    // The parser keeps its own stack of open arrays and objects (no recursion); a container
    // past the limit is left out, and with it everything inside, as it is read.
    auto limit = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        using Event = nlohmann::json::parse_event_t;
        if ((event == Event::object_start || event == Event::array_start) && depth >= kMaxRequestDepth) {
            too_deep = true;
            return false;
        }
        return !too_deep;
    };
    nlohmann::json value = nlohmann::json::parse(text, limit, /*allow_exceptions=*/false);
    if (too_deep) return fail(kRequestTooDeep);
    if (value.is_discarded()) return fail(kRequestNotJson);
    return value;
}

}  // namespace fen
