// The key SPECs of the end-to-end tests' clients (wl_test_client.cpp on sway, kde_test_client.cpp
// on KWin), turned into presses on a keymap: "ctrl+alt+v" and "Return" are one press each,
// "text:WORDS" one press a character. Each client sends the presses its own way (a virtual
// keyboard with a modifier mask, or fake input's evdev keys).
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace key_specs {

enum class Modifier { Ctrl, Alt, Shift, Super };

// One key (its evdev code) pressed while the modifiers are held.
struct Press {
    uint32_t code;
    std::vector<Modifier> modifiers;
};

// The evdev key and level (0, or 1 with Shift) of the first group that give a keysym.
inline std::optional<std::pair<uint32_t, int>> find(xkb_keymap* keymap, xkb_keysym_t sym) {
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
        for (int level = 0; level < 2; ++level) {
            const xkb_keysym_t* syms = nullptr;
            const int n = xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &syms);
            for (int i = 0; i < n; ++i) {
                if (syms[i] == sym) return std::make_pair(code - 8, level);
            }
        }
    }
    return std::nullopt;
}

// The presses of `spec`; an unknown modifier or a key that no key of the keymap gives leaves
// `error` set (and the presses empty).
inline std::vector<Press> presses(xkb_keymap* keymap, const std::string& spec, std::string& error) {
    std::vector<Press> out;
    if (spec.rfind("text:", 0) == 0) {
        for (unsigned char c : spec.substr(5)) {
            auto found = find(keymap, xkb_utf32_to_keysym(c));
            if (!found) {
                error = std::string("no key types ") + static_cast<char>(c);
                return {};
            }
            out.push_back({found->first, found->second == 1 ? std::vector{Modifier::Shift} : std::vector<Modifier>{}});
        }
        return out;
    }
    std::vector<Modifier> modifiers;
    std::stringstream parts(spec);
    std::string part;
    std::vector<std::string> names;
    while (std::getline(parts, part, '+')) names.push_back(part);
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        const std::string& m = names[i];
        if (m == "ctrl") modifiers.push_back(Modifier::Ctrl);
        else if (m == "alt") modifiers.push_back(Modifier::Alt);
        else if (m == "shift") modifiers.push_back(Modifier::Shift);
        else if (m == "super") modifiers.push_back(Modifier::Super);
        else {
            error = "unknown modifier " + m;
            return {};
        }
    }
    const std::string key = names.empty() ? spec : names.back();
    auto found = find(keymap, xkb_keysym_from_name(key.c_str(), XKB_KEYSYM_NO_FLAGS));
    if (!found) {
        error = "no key for " + key;
        return {};
    }
    if (found->second == 1) modifiers.push_back(Modifier::Shift);
    out.push_back({found->first, std::move(modifiers)});
    return out;
}

}  // namespace key_specs
