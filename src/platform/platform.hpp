#pragma once
#include <string_view>

#include "platform/clipboard.hpp"
#include "platform/folders.hpp"
#include "platform/input.hpp"
#include "platform/opener.hpp"

namespace fen {

// The desktop services the core uses. The backend (X11 or simulated) is chosen by the
// program that builds App; the core never asks which one it has.
struct Platform {
    ClipboardService& clipboard;
    Input& input;
    Opener& opener;
    KnownFolders& folders;
    // The kind of desktop session: "x11", "wayland", or empty for the simulated desktop.
    std::string_view session = {};
    // The desktop, for what the windows tell the user: "x11", "sway", "kde", "gnome" (GNOME's
    // Wayland session, through Xwayland) or "wayland" (another Wayland compositor). The
    // simulated desktop stands in for X11.
    std::string_view desktop = "x11";
    // Whether the paste keystroke reaches the window in front (else Enter in quick paste only
    // copies).
    bool can_paste = true;
    // Whether the input service knows which program has the focus (the paste keystroke suits it).
    bool knows_window_in_front = false;
    // Whether the session starts programs from XDG autostart entries at login.
    bool runs_autostart = true;
};

// "linux" or "windows": the system the program was built for.
std::string_view platform_name();

}  // namespace fen
