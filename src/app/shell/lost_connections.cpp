#include "app/shell/lost_connections.hpp"

#include <glib-unix.h>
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
    // GDK reads its socket in its event source's check and ends the process there with _exit
    // when the server is gone. A ready source of higher priority is checked and dispatched
    // first, and the lower ones are not checked in that round, so the hang-up reaches us before
    // GDK sees it.
    g_unix_fd_add_full(G_PRIORITY_HIGH, fd, static_cast<GIOCondition>(G_IO_HUP | G_IO_ERR),
                       +[](int, GIOCondition, gpointer) -> gboolean { display_gone(); }, nullptr, nullptr);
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
