#include "app/shell/lost_connections.hpp"

#include <glib-unix.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>

#include <cstdio>

#include "app/shutdown.hpp"

// Last: X11's headers define macros such as Status and None.
#include <gdk/gdk.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

namespace fen {
namespace {

App* ending_app = nullptr;

[[noreturn]] void display_gone() {
    // Several connections see the end at once (GDK's, the watcher's, on their own threads): the
    // first ends the program, the others wait for that.
    static std::atomic_flag ending = ATOMIC_FLAG_INIT;
    if (ending.test_and_set()) {
        for (;;) pause();
    }
    std::fprintf(stderr, "Fennimar: the display went away, so Fennimar ends\n");
    end_program(*ending_app, 0);
}

bool hung_up(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0;
}

// Watches the display connection's socket for the server's end. GDK finds that end in its own
// event source, and ends the process there with code 1: on Wayland already as it prepares (a
// flush that meets the closed socket: "Error flushing display: Broken pipe"), before any source
// is checked. This source is of a higher priority and ready in its own prepare once the socket
// has hung up, and GLib prepares no source of a lower priority in a round where a higher one is
// ready, so the end reaches us first.
struct HangUpSource {
    GSource source;
    int fd;
};

GSourceFuncs hang_up_funcs = {
    +[](GSource* source, gint* timeout) -> gboolean {
        *timeout = -1;
        return hung_up(reinterpret_cast<HangUpSource*>(source)->fd);
    },
    +[](GSource* source) -> gboolean { return hung_up(reinterpret_cast<HangUpSource*>(source)->fd); },
    +[](GSource*, GSourceFunc, gpointer) -> gboolean { display_gone(); },
    nullptr,
    nullptr,
    nullptr,
};

// Xlib calls this for any of the process's connections (GDK's and the clipboard watcher's) when
// the server is gone; it must not return.
int on_x_connection_lost(Display*) {
    display_gone();
}

}  // namespace

void end_when_display_goes(App& app) {
    ending_app = &app;
    GdkDisplay* display = gdk_display_get_default();
    int fd = -1;
    if (GDK_IS_X11_DISPLAY(display)) {
        XSetIOErrorHandler(on_x_connection_lost);
        fd = ConnectionNumber(gdk_x11_display_get_xdisplay(display));
    } else if (GDK_IS_WAYLAND_DISPLAY(display)) {
        fd = wl_display_get_fd(gdk_wayland_display_get_wl_display(display));
    }
    if (fd < 0) return;
    GSource* source = g_source_new(&hang_up_funcs, sizeof(HangUpSource));
    reinterpret_cast<HangUpSource*>(source)->fd = fd;
    // Wakes the loop's poll when the socket hangs up while nothing else is due.
    g_source_add_unix_fd(source, fd, static_cast<GIOCondition>(G_IO_HUP | G_IO_ERR));
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

void keep_running_without_bus(GApplication* application) {
    GDBusConnection* bus = g_application_get_dbus_connection(application);
    if (!bus) return;
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_signal_connect(bus, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer) {
        std::fprintf(stderr,
                     "Fennimar: the session bus went away; Fennimar goes on recording, but the tray icon, "
                     "notifications, the command line and single-instance are off until it is started again\n");
    }), nullptr);
}

}  // namespace fen
