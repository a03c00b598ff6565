/*
 * Turns clock readings into three-element JSON arrays and back, and moves a device's clock
 * forward, by its own ticks or by readings it observes, never back.
 */
#include "sync/hlc.hpp"

namespace fen {

nlohmann::json stamp_json(const Stamp& stamp) { return nlohmann::json::array({stamp.wall, stamp.count, stamp.device}); }

std::optional<Stamp> read_stamp(const nlohmann::json& json) {
    if (!json.is_array() || json.size() != 3 || !json[0].is_number_integer() || !json[1].is_number_integer() ||
        !json[2].is_string()) {
        return std::nullopt;
    }
    Stamp stamp{json[0].get<int64_t>(), json[1].get<int64_t>(), json[2].get<std::string>()};
    if (stamp.wall < 0 || stamp.count < 0) return std::nullopt;
    return stamp;
}

Stamp Hlc::tick(int64_t now) {
    // At wall 100, count 2, a tick at 90 or 100 gives 100, 3; a tick at 101 gives 101, 0.
    if (now > wall_) {
        wall_ = now;
        count_ = 0;
    } else {
        ++count_;
    }
    return Stamp{wall_, count_, device_};
}

void Hlc::observe(const Stamp& stamp) {
    if (stamp.wall > wall_ || (stamp.wall == wall_ && stamp.count > count_)) {
        wall_ = stamp.wall;
        count_ = stamp.count;
    }
}

}  // namespace fen
