#include "platform/gnome/gnome_input.hpp"

namespace fen {

Status GnomeInput::send_paste_keystroke(PasteKeys keys) {
    if (link_.attached()) return link_.paste(keys);
    // mutter names an X11 window as the active one only while one has the focus.
    if (!x11_.focused_program()) return fail(std::string(kCannotType));
    return x11_.send_paste_keystroke(keys);
}

std::optional<std::string> GnomeInput::focused_program() {
    if (!link_.attached()) return x11_.focused_program();
    auto window = link_.target_window();
    if (!window) return std::nullopt;
    if (!window->wm_class.empty()) return window->wm_class;
    if (!window->app_id.empty()) return window->app_id;
    return std::nullopt;
}

}  // namespace fen
