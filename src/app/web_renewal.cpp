#include "app/web_renewal.hpp"

#include <charconv>
#include <string_view>

namespace fen {

bool WebRenewal::renew_now(int64_t now_ms, uint64_t private_bytes) {
    // The floor is what the loaded pages need at rest; the first reading after a load already
    // has them in place, as the windows are out of sight only once their pages are drawn.
    if (!floor_ || private_bytes < *floor_) floor_ = private_bytes;
    if (now_ms - last_used_ms_ < limits_.rest_ms) return false;
    return private_bytes - *floor_ >= limits_.growth_bytes;
}

bool WebRenewal::rest_reached(int64_t now_ms) {
    if (rest_told_ || now_ms - last_used_ms_ < limits_.rest_ms) return false;
    rest_told_ = true;
    return true;
}

std::optional<WebRenewal::Limits> web_renewal_limits(const char* setting) {
    WebRenewal::Limits limits;
    if (!setting || !*setting) return limits;
    const std::string_view text(setting);
    if (text == "off") return std::nullopt;
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return limits;
    uint64_t rest_s = 0, growth_mib = 0;
    const char* begin = text.data();
    const char* middle = begin + comma;
    const char* end = begin + text.size();
    // A malformed setting keeps the defaults: it is a developer's knob, not a user's.
    if (std::from_chars(begin, middle, rest_s).ptr != middle) return limits;
    if (std::from_chars(middle + 1, end, growth_mib).ptr != end) return limits;
    limits.rest_ms = static_cast<int64_t>(rest_s) * 1000;
    limits.growth_bytes = growth_mib << 20;
    return limits;
}

}  // namespace fen
