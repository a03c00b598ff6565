#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/error.hpp"

struct wl_display;
struct wl_registry;
struct wl_interface;

namespace fen {

// One connection to the Wayland compositor, apart from GTK's, with a thread of its own that
// reads and dispatches its events, so that the clipboard is seen whatever window has the focus
// and whether or not GTK's loop is busy. Event handlers run on that thread with the connection's
// lock held; other threads take the same lock (`locked`) to send requests or read the state the
// handlers keep.
class WaylandConnection {
public:
    // Connects to $WAYLAND_DISPLAY and learns the compositor's globals.
    static Result<std::unique_ptr<WaylandConnection>> open();
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    // Whether the compositor offers a global of that interface name.
    bool offers(std::string_view interface) const;
    // Binds the first global of the interface, at most at `version`; null when none is offered.
    void* bind(const wl_interface* interface, uint32_t version);

    // Starts the event thread; before it, handlers run only inside `roundtrip`.
    void start();
    // Sends every request and waits for the compositor's answer to all of them (before start()).
    Status roundtrip();

    // Runs `work` under the connection's lock, then sends what it queued.
    void locked(const std::function<void()>& work);
    // Sends queued requests without taking the lock (libwayland's own lock covers it).
    void flush();

    wl_display* display() const { return display_; }
    // False once the compositor has closed the connection.
    bool alive() const;

private:
    struct Global {
        uint32_t name;
        uint32_t version;
    };
    WaylandConnection(wl_display* display, int wake_fd);
    void run();
    static void on_global(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version);
    static void on_global_remove(void*, wl_registry*, uint32_t);

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    std::multimap<std::string, Global, std::less<>> globals_;
    mutable std::mutex mutex_;
    int wake_fd_;
    bool stopping_ = false;
    bool broken_ = false;
    std::thread thread_;
};

}  // namespace fen
