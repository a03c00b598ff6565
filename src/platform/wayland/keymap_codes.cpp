/*
 * Searches a keymap for the key that types a given symbol unshifted, trying keycodes in ascending
 * order so that the lowest match wins.
 */
#include "platform/wayland/keymap_codes.hpp"

#include <xkbcommon/xkbcommon.h>

namespace fen {

std::optional<uint32_t> evdev_code(xkb_keymap* keymap, uint32_t keysym, uint32_t layout) {
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
        const xkb_keysym_t* syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap, code, layout, 0, &syms);
        for (int i = 0; i < count; ++i) {
            // Keycode 38 gives 30; the lower bound keeps the unsigned subtraction from wrapping.
            if (syms[i] == keysym && code >= 8) return code - 8;
        }
    }
    return std::nullopt;
}

}  // namespace fen
