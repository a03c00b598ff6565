#include "platform/linux/process_name.hpp"

#include "platform/linux/x11.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/text.hpp"
#include "platform/linux/x11_display.hpp"

namespace fen {
namespace {

std::optional<pid_t> client_pid(Display* display, Window window) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XResQueryExtension(display, &event_base, &error_base) || !XResQueryVersion(display, &major, &minor))
        return std::nullopt;
    if (major < 1 || (major == 1 && minor < 2)) return std::nullopt;
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    std::optional<pid_t> pid;
    ErrorTrap trap(display);
    if (XResQueryClientIds(display, 1, &spec, &count, &ids) == Success && !trap.failed()) {
        for (long i = 0; i < count && !pid; ++i) {
            const pid_t value = XResGetClientPid(&ids[i]);
            if (value > 0) pid = value;
        }
    }
    if (ids) XResClientIdsDestroy(count, ids);
    return pid;
}

std::optional<pid_t> net_wm_pid(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ErrorTrap trap(display);
    const int status = XGetWindowProperty(display, window, intern_atom(display, "_NET_WM_PID"), 0, 1, False,
                                          XA_CARDINAL, &type, &format, &count, &after, &data);
    std::optional<pid_t> pid;
    if (status == Success && !trap.failed() && type == XA_CARDINAL && format == 32 && count == 1) {
        const long value = *reinterpret_cast<const long*>(data);
        if (value > 0) pid = static_cast<pid_t>(value);
    }
    if (data) XFree(data);
    return pid;
}

}  // namespace

std::optional<pid_t> window_pid(Display* display, Window window) {
    if (auto pid = client_pid(display, window)) return pid;
    return net_wm_pid(display, window);
}

std::optional<std::string> process_file_name(pid_t pid) {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error) return std::nullopt;
    std::string name = exe.filename().string();
    // The kernel marks an executable that was replaced or removed after it started.
    constexpr std::string_view kDeleted = " (deleted)";
    if (name.size() > kDeleted.size() && name.ends_with(kDeleted)) name.resize(name.size() - kDeleted.size());
    if (name.empty()) return std::nullopt;
    return make_valid_utf8(name);
}

}  // namespace fen
