#pragma once
// Settings the program hands the libraries it runs on through its own environment, remembered
// so that the programs it starts for the user (a link's browser, a mail program) start with the
// user's environment, not with settings meant for this process.
#include <string>
#include <vector>

namespace fen {

// Sets `name` to `value` unless the user set it already; only a variable set here is one of the
// program's own. Call it first in main, while there is only one thread: changing the
// environment beside another thread's getenv can crash that thread.
void set_own_environment(const char* name, const char* value);

// The names set_own_environment set, in the order it set them.
std::vector<std::string> own_environment_names();

}  // namespace fen
