#pragma once
#include <gio/gio.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/gnome/copy_sources.hpp"
#include "platform/gnome/gnome_clipboard.hpp"
#include "platform/gnome/gnome_input.hpp"
#include "platform/gnome/gnome_shell_link.hpp"
#include "platform/platform.hpp"

namespace fen {

class GtkShell;

// The extension's id, as installed under share/gnome-shell/extensions/.
constexpr const char* kGnomeExtensionUuid = "fennimar@fennimar.com";

// GNOME's Wayland session, where the program runs through Xwayland: the link with the shell's
// extension, and the X11 platform's clipboard and keyboard wrapped to use it while it runs.
struct GnomeDesktop {
    CopySources sources;
    std::unique_ptr<GnomeShellLink> link;
    std::unique_ptr<GnomeInput> input;
    std::unique_ptr<GnomeClipboard> clipboard;
    GDBusConnection* bus = nullptr;
};

// The link on `bus`, its events handed to `shell`, and the platform's services wrapped; nothing
// when the link cannot be set up (no session bus).
std::unique_ptr<GnomeDesktop> open_gnome_desktop(GDBusConnection* bus, Platform& platform, GtkShell& shell);

// The extension as the shell knows it ("enabled", "disabled" or "missing") and whether the
// shortcut is bound (by the extension, or as a custom keybinding of GNOME's settings), for
// app_info. Asks the shell over the bus: not on the GTK thread.
nlohmann::ordered_json gnome_state(GnomeDesktop& desktop, bool extension_bound);

}  // namespace fen
