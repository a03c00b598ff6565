/*
 * Sets environment variables that are still unset and records their names in one mutex-guarded
 * list, which callers receive as a copy.
 */
#include "base/own_environment.hpp"

#include <cstdlib>
#include <mutex>

namespace fen {
namespace {

struct OwnNames {
    std::mutex mutex;
    std::vector<std::string> names;
};

OwnNames& own_names() {
    static OwnNames names;
    return names;
}

}  // namespace

void set_own_environment(const char* name, const char* value) {
    // An empty value counts as set too, so such a variable is neither changed nor recorded.
    if (std::getenv(name)) return;
    if (setenv(name, value, 0) != 0) return;
    auto& own = own_names();
    std::lock_guard lock(own.mutex);
    own.names.emplace_back(name);
}

std::vector<std::string> own_environment_names() {
    auto& own = own_names();
    std::lock_guard lock(own.mutex);
    return own.names;
}

}  // namespace fen
