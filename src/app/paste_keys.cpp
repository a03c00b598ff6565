/*
 * Picks the paste keystroke for a window class by comparing its lower-cased name with three lists
 * in turn, the first match deciding. The caller's list is searched before the two built-in tables,
 * so an entry there overrides them: "XTerm" gives Shift+Insert, but Ctrl+Shift+V once the caller
 * lists "xterm". Nothing is kept between calls.
 */
#include "app/paste_keys.hpp"

#include <string_view>

#include "base/text.hpp"

namespace fen {
namespace {

// Window classes of the common terminal emulators, lower-cased.
constexpr std::string_view kShiftInsertTerminals[] = {"xterm", "uxterm", "rxvt", "urxvt", "urxvt-unicode"};
// Entries must be whole names in lower case, because only the program's name is lowered and the
// comparison is for equality: "st" would not match "st-256color".
constexpr std::string_view kCtrlShiftTerminals[] = {
    "gnome-terminal",     "gnome-terminal-server", "org.gnome.terminal", "org.gnome.console", "kgx",
    "konsole",            "org.kde.konsole",       "xfce4-terminal",     "mate-terminal",     "lxterminal",
    "qterminal",          "tilix",                 "com.gexperts.tilix", "terminator",        "alacritty",
    "kitty",              "foot",                  "footclient",         "wezterm",           "org.wezfurlong.wezterm",
    "st",                 "st-256color",           "sakura",             "terminology",       "guake",
    "tilda",              "yakuake",               "cool-retro-term",    "x-terminal-emulator", "blackbox",
    "ptyxis",             "org.gnome.ptyxis",      "contour",            "deepin-terminal",   "io.elementary.terminal",
};

bool listed(std::string_view name, const auto& list) {
    for (std::string_view entry : list) {
        if (name == entry) return true;
    }
    return false;
}

}  // namespace

PasteKeys paste_keys_for(const std::optional<std::string>& program, const std::vector<std::string>& ctrl_shift_v_apps) {
    if (!program) return PasteKeys::CtrlV;
    const std::string name = to_lower(*program);
    for (const auto& entry : ctrl_shift_v_apps) {
        // A blank entry trims to nothing and is passed over, so it cannot match a program whose
        // class is an empty string.
        const std::string wanted = to_lower(trim(entry));
        if (!wanted.empty() && wanted == name) return PasteKeys::CtrlShiftV;
    }
    if (listed(name, kShiftInsertTerminals)) return PasteKeys::ShiftInsert;
    if (listed(name, kCtrlShiftTerminals)) return PasteKeys::CtrlShiftV;
    return PasteKeys::CtrlV;
}

}  // namespace fen
