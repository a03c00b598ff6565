#pragma once
#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/linux/x11.hpp"

namespace fen {

// The process behind a window: the X-Resource extension's client PID (local clients),
// else the window's _NET_WM_PID.
std::optional<pid_t> window_pid(Display* display, Window window);

// The file name of a process's executable (the last component of /proc/PID/exe), or
// nothing when the process has exited or we may not look.
std::optional<std::string> process_file_name(pid_t pid);

}  // namespace fen
