#pragma once
#include <filesystem>

#include "base/error.hpp"

namespace fen {

// The program that start at login runs: the running binary, which is the installed program
// when it runs installed and the build tree's one under make run.
std::filesystem::path login_program();

// Writes or removes the autostart entry that starts login_program() with "--hidden".
Status set_launch_at_login_entry(bool enabled);

}  // namespace fen
