#include "app/shell/launch_at_login.hpp"

#include "platform/linux/autostart.hpp"

namespace fen {

std::filesystem::path login_program() {
    // The running binary is the installed program when it runs installed; preferring a fixed
    // install path could register a stale copy (say /usr/local beside a packaged /usr/bin).
    std::error_code error;
    auto running = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path(FENNIMAR_INSTALLED_PROGRAM) : running;
}

Status set_launch_at_login_entry(bool enabled) {
    return enabled ? write_autostart_entry(login_program()) : remove_autostart_entry();
}

}  // namespace fen
