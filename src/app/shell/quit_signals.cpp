#include "app/shell/quit_signals.hpp"

#include <glib-unix.h>

#include <csignal>
#include <initializer_list>

namespace fen {

void quit_on_signals(GMainLoop* loop) {
    // GLib turns the signal into a main-loop source, so the quitting runs on the GTK thread and
    // not inside a signal handler.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        g_unix_signal_add(signal, +[](gpointer data) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_CONTINUE;
        }, loop);
    }
}

}  // namespace fen
