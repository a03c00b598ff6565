#pragma once
#include <chrono>

#include "app/app.hpp"

namespace fen {

// How long the end of the program waits for the unit of store work in progress (a command, a
// capture, a retention pass, a vault conversion) before it ends without closing the store.
// The log then stays beside the database, and the next start folds it in.
constexpr std::chrono::seconds kCloseWait{10};

// Closes the store and ends the process with `code`. The store lock is taken and never given
// back, so that the watcher, retention and commands still running never touch the closed
// connection; they end with the process.
[[noreturn]] void end_program(App& app, int code);

// SIGTERM (a session logging out), SIGINT and SIGHUP end the program as end_program does,
// with code 0. For the headless bridge, which has no main loop to hand them to.
void end_program_on_signals(App& app);

}  // namespace fen
