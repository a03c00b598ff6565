#pragma once
#include <glib.h>

namespace fen {

// SIGTERM (a session logging out), SIGINT and SIGHUP quit the main loop as "Quit Fennimar"
// does, so that the program closes its store on the way out instead of dying with the
// signal's default action.
void quit_on_signals(GMainLoop* loop);

}  // namespace fen
