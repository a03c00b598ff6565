#pragma once
#include <string>
#include <vector>

namespace fen::cli {

// Exit codes of `fennimar COMMAND`.
enum Exit : int { kDone = 0, kFailed = 1, kUsageError = 2, kNotRunning = 3 };

// Runs `fennimar COMMAND …` against the running instance: `args` are the arguments after the
// program's name, `program` the desktop program to start hidden when a command may start it.
// Prints the answer and gives the exit code.
int run_command_line(const std::vector<std::string>& args, const std::string& program);

}  // namespace fen::cli
