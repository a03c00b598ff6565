#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace fen {

// Start at login: adds or removes the system's entry that starts this program with the
// one argument "--hidden". Fails with the system's error text.
Status set_autostart(bool enabled);

// The XDG autostart entry behind set_autostart on Linux.
// $XDG_CONFIG_HOME/autostart/com.fennimar.app.desktop
Result<std::filesystem::path> autostart_entry_path();
// The entry's text for an executable; fails when its path is not UTF-8.
Result<std::string> autostart_entry(std::string_view executable);
// The Exec value that runs `executable` with "--hidden", quoted and escaped for a desktop
// entry file.
std::string desktop_exec_value(std::string_view executable);
// The entry for the running program, or for the given executable.
Status write_autostart_entry();
Status write_autostart_entry(const std::filesystem::path& executable);
// Removing an entry that is not there succeeds.
Status remove_autostart_entry();

// Whether the session starts XDG autostart entries at login, by its XDG_CURRENT_DESKTOP (a
// colon-separated list) and whether it is sway (SWAYSOCK, I3SOCK): the full desktops do,
// window managers and compositors that read only their own config file (sway, i3, Hyprland,
// river) do not. An unknown session is taken to run them.
bool session_runs_autostart(std::string_view current_desktop, bool sway_or_i3);
// The same for this process's environment.
bool session_runs_autostart();

}  // namespace fen
