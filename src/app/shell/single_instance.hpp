#pragma once
#include <gio/gio.h>

#include <string>

namespace fen {

// The program's GApplication: one instance per session, whose later launches hand it their
// request. Beside what GApplication does, a later launch passes on the leave its launcher gave
// it to take the focus (`launch_token`, from XDG_ACTIVATION_TOKEN, else DESKTOP_STARTUP_ID), and
// the running instance hands it to `on_token` just before it runs the request, so the window
// asked for may come forward. `on_token` runs on the main thread.
GApplication* new_single_instance(const char* id, std::string launch_token, void (*on_token)(std::string token));

}  // namespace fen
