// The settings reader on any text: a stored row may have been edited by hand or cut short.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) return 0;
    auto settings = fen::settings_from_json(value);
    if (!settings) return 0;
    // What was read must write back and read again as the same settings.
    auto again = fen::settings_from_json(nlohmann::json::parse(fen::settings_to_json(*settings).dump()));
    if (!again || !(*again == *settings)) __builtin_trap();
    (void)fen::clamp_settings(*settings);
    return 0;
}
