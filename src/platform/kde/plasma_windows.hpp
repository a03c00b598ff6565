#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "platform/wayland/wayland_connection.hpp"

struct org_kde_plasma_window;
struct org_kde_plasma_window_management;

namespace fen {

// The windows KWin tells its task managers about (org_kde_plasma_window_management), kept to
// learn which one is active and what it is: its app id (a Wayland window's, or KWin's name for an
// X11 one, its class). KWin offers the list only to a program whose desktop entry asks for it.
class PlasmaWindows {
public:
    // Fails when the compositor does not offer the list to this program.
    static Result<std::unique_ptr<PlasmaWindows>> open(WaylandConnection& connection);
    ~PlasmaWindows();
    // The active window's app id, or nothing when no window is active or it has none.
    std::optional<std::string> active_app();

    struct Window {
        PlasmaWindows* owner = nullptr;
        std::string app_id;
        bool active = false;
    };

private:
    explicit PlasmaWindows(WaylandConnection& connection);
    // KWin announces each window once: by its number to older clients, by its uuid to newer.
    static void on_window(void* data, org_kde_plasma_window_management*, uint32_t id);
    static void on_window_uuid(void* data, org_kde_plasma_window_management*, uint32_t id, const char* uuid);
    void follow(org_kde_plasma_window* proxy);
    static void on_unmapped(void* data, org_kde_plasma_window* window);

    WaylandConnection& connection_;
    org_kde_plasma_window_management* manager_ = nullptr;
    // Read and written under the connection's lock (handlers run with it held).
    std::map<org_kde_plasma_window*, std::unique_ptr<Window>> windows_;
};

}  // namespace fen
