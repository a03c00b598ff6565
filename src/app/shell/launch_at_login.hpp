#pragma once
#include <filesystem>

#include "base/error.hpp"

namespace fen {

// The program that start at login runs: the installed one when the program is installed,
// else the running binary (a build tree's program started with make run).
std::filesystem::path login_program();

// Writes or removes the autostart entry that starts login_program() with "--hidden".
Status set_launch_at_login_entry(bool enabled);

}  // namespace fen
