#pragma once
#include "platform/gnome/gnome_shell_link.hpp"
#include "platform/input.hpp"

namespace fen {

// Typing on GNOME's Wayland session, where the program runs through Xwayland: through the shell's
// extension while it runs, which types into any window; without it, XTest reaches X11 windows
// only, so with a Wayland window in front the clip is only copied (kCannotType).
class GnomeInput final : public Input {
public:
    GnomeInput(Input& x11, GnomeShellLink& link) : x11_(x11), link_(link) {}

    Status send_paste_keystroke(PasteKeys keys) override;
    // By the window class, else the application id, of the window a paste goes to.
    std::optional<std::string> focused_program() override;

private:
    Input& x11_;
    GnomeShellLink& link_;
};

}  // namespace fen
