#pragma once
#include <filesystem>
#include <string>

#include "base/error.hpp"

namespace fen {

// The quick window's key as a custom keybinding of GNOME's settings (Settings → Keyboard →
// Custom Shortcuts), run by gnome-settings-daemon: the way to a shortcut over Wayland windows
// while the shell's extension is off. Its command is `<program> --quick`.

// Adds the keybinding, or updates it, with the accelerator in GTK's syntax.
Status set_gnome_keybinding(const std::string& accelerator, const std::filesystem::path& program);
// Removes it, and leaves every other custom keybinding as it was.
Status remove_gnome_keybinding();
// Whether it is set.
bool has_gnome_keybinding();

}  // namespace fen
