#pragma once

#include <string>

namespace fen::cli {

// The path of the running program, from /proc; empty when it cannot be read.
std::string own_path();

// Loads the desktop program (GTK, WebKit and everything the windows need), which is built as
// a module of its own so that the command line in the same executable never pays for
// loading it, and runs it. Gives its exit code; a module that cannot be loaded ends the
// start-up with "error while running Fennimar" and the reason.
int start_desktop(int argc, char** argv);

}  // namespace fen::cli
