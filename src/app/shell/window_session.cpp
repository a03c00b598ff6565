#include "app/shell/window_session.hpp"

#include "platform/linux/x11_display.hpp"

namespace fen {

std::unique_ptr<WindowSession> make_x11_window_session(DisplayPtr x);
std::unique_ptr<WindowSession> make_wayland_window_session(WaylandPlatform* wayland);

bool on_wayland_display() {
    // By the display's type name, as the X11 headers' macros stay out of this file.
    GdkDisplay* display = gdk_display_get_default();
    GType wayland = g_type_from_name("GdkWaylandDisplay");
    return display && wayland && G_TYPE_CHECK_INSTANCE_TYPE(display, wayland);
}

Result<std::unique_ptr<WindowSession>> open_window_session(WaylandPlatform* wayland) {
    if (on_wayland_display()) return make_wayland_window_session(wayland);
    auto x = open_display();
    if (!x) return tl::unexpected(x.error());
    return make_x11_window_session(std::move(*x));
}

}  // namespace fen
