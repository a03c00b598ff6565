#pragma once
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/error.hpp"

namespace fen {

class WaylandPlatform;

// What differs between an X11 and a Wayland desktop for the windows: where the quick window
// goes, how the focus comes back to the program in front, and whether the program can grab a
// global shortcut itself. Lives on the GTK thread.
class WindowSession {
public:
    virtual ~WindowSession() = default;
    // Readies the quick window before it is first realised.
    virtual void prepare_quick(GtkWindow* quick) = 0;
    // Notes the window in front, just before the quick window shows.
    virtual void remember_focus() = 0;
    // Puts the quick window where it shows: centred on the work area of the pointer's monitor,
    // a third of the way down.
    virtual void place_quick(GtkWindow* quick) = 0;
    // Gives the focus back to the window noted by remember_focus, after the quick window hid.
    virtual void restore_focus(GtkWindow* any) = 0;
    // The time of the user's last action, for presenting a window with the focus.
    virtual uint32_t user_time(GtkWindow* window, GtkWindow* fallback) = 0;
    // Brings a shown window forward with the focus, with the leave the launcher passed on (an
    // activation token or startup id, kept by take_activation_token) or the user's last action.
    virtual void bring_forward(GtkWindow* window) = 0;
    // Keeps the launcher's leave to take the focus for the next bring_forward.
    virtual void take_activation_token(std::string token) = 0;
    // Whether the program can grab a global shortcut itself (else the desktop binds a key to
    // "fennimar --quick").
    virtual bool grabs_shortcuts() const = 0;
    // Whether the quick window can be drawn once out of sight after start.
    virtual bool can_warm_up_out_of_sight() const = 0;
};

// The session of GDK's display: X11, or Wayland, with the Wayland platform's services (the
// compositor's window list, a pointer) where they are offered (`wayland` is null on X11).
Result<std::unique_ptr<WindowSession>> open_window_session(WaylandPlatform* wayland);
bool on_wayland_display();

}  // namespace fen
