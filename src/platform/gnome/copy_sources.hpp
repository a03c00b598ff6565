#pragma once
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace fen {

// What GNOME Shell's extension said when another program took the clipboard: the kind of
// selection source and the window that had the focus then.
struct CopySource {
    std::string source;  // "wayland", "x11", or the shell's own name for another kind
    pid_t pid = 0;
    std::string wm_class;
    std::string app_id;
};

// The latest reports, for the watcher to name the program a Wayland copy came from. mutter
// hands a Wayland program's copy on to Xwayland as its own (the owner "gnome-shell"), so the
// program behind it is known only from the shell. Thread-safe: reports come on the bus's
// thread, the watcher waits on its own.
class CopySources {
public:
    using Clock = std::chrono::steady_clock;
    // Whether an extension is there to report; without one nothing is waited for.
    void set_reporting(bool reporting);
    void report(CopySource source);
    // The latest Wayland report no older than `max_age`, waiting up to `wait` for one to come
    // (the report and the clipboard change travel different ways and either may be first).
    std::optional<CopySource> latest_wayland(std::chrono::milliseconds max_age, std::chrono::milliseconds wait);

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    bool reporting_ = false;
    std::optional<CopySource> latest_;
    Clock::time_point at_{};
};

}  // namespace fen
