#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace fen {

// The global shortcut as it is really set up: the keys that open the quick window, and how they
// were bound ("x11-grab", "kglobalaccel"). Both empty where the program bound none itself.
struct BoundShortcut {
    std::string keys;
    std::string how;
};

// The operations of the application frame (windows, tray, global shortcut, start at login)
// that the core calls. The desktop shell implements them with GTK; the simulated shell
// records them for tests and the headless bridge. Every method may be called from any thread.
class Shell {
public:
    virtual ~Shell() = default;
    // Rebuilds the tray menu from the in-memory settings and the recent clips.
    virtual void refresh_tray_menu() = 0;
    // Un-minimises, shows and focuses the main window.
    virtual void show_main_window() = 0;
    // Shows the quick window (placed on the monitor under the pointer) or hides it.
    virtual void toggle_quick() = 0;
    // Hides the quick window.
    virtual void hide_quick() = 0;
    // Replaces the global shortcut; fails with the user-facing message.
    virtual Status register_shortcut(const std::string& accelerator) = 0;
    // What register_shortcut really bound.
    virtual BoundShortcut bound_shortcut() = 0;
    // Adds or removes the start-at-login entry; fails with the platform's error text.
    virtual Status set_launch_at_login(bool enabled) = 0;
    // Shows a desktop notification.
    virtual void notify(const std::string& title, const std::string& body) = 0;
    // What GNOME's Wayland session has set up for the program (its shell extension, the
    // shortcut), or null on any other desktop.
    virtual nlohmann::ordered_json gnome_info() { return nullptr; }
    // Turns GNOME Shell's Fennimar extension on; fails with the user-facing message.
    virtual Status enable_gnome_extension() { return fail("This is not a GNOME session."); }
    // Sets the shortcut as a custom keybinding of GNOME's settings, or removes it.
    virtual Status set_gnome_keybinding(bool on) { (void)on; return fail("This is not a GNOME session."); }
    // Ends the program, as "Quit Fennimar" in the tray menu does.
    virtual void quit() = 0;
    // Asks the user where to save a file, suggesting `name` (the desktop's file chooser: the
    // portal's where there is one); nothing when the user cancelled. Waits for the answer, so
    // never called on the thread that runs the windows.
    virtual std::optional<std::filesystem::path> choose_save_path(const std::string& name) = 0;
    // Asks the user for a file to open, in the same chooser; nothing when the user cancelled.
    virtual std::optional<std::filesystem::path> choose_open_path(const std::string& title) = 0;
    // Asks the user for a folder, in the same chooser, starting in `start` when it is one;
    // nothing when the user cancelled.
    virtual std::optional<std::filesystem::path> choose_folder(const std::string& title,
                                                               const std::optional<std::filesystem::path>& start) = 0;
};

}  // namespace fen
