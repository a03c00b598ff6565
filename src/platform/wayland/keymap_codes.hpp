#pragma once
#include <cstdint>
#include <optional>

struct xkb_keymap;

namespace fen {

// The key whose level 1 in `layout` (an XKB group) gives `keysym`, as an evdev code (XKB's minus
// 8), for pressing it through a compositor that reads evdev codes.
std::optional<uint32_t> evdev_code(xkb_keymap* keymap, uint32_t keysym, uint32_t layout = 0);

}  // namespace fen
