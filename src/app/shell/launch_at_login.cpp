#include "app/shell/launch_at_login.hpp"

#include <unistd.h>

#include "platform/linux/autostart.hpp"

namespace fen {

std::filesystem::path login_program() {
    const std::filesystem::path installed = FENNIMAR_INSTALLED_PROGRAM;
    if (access(installed.c_str(), X_OK) == 0) return installed;
    std::error_code error;
    auto running = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? installed : running;
}

Status set_launch_at_login_entry(bool enabled) {
    return enabled ? write_autostart_entry(login_program()) : remove_autostart_entry();
}

}  // namespace fen
