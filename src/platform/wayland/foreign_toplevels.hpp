#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wayland/wayland_connection.hpp"

struct wl_seat;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace fen {

// The compositor's list of windows (wlroots' foreign-toplevel management: sway and other
// wlroots compositors), kept current on the connection's thread: which window is active and its
// app id, so the paste keystroke can suit a terminal as on X11, and a way to bring one of our own
// windows forward where the compositor only marks a window that asks for the focus as urgent.
class ForeignToplevels {
public:
    // Nothing when the compositor does not offer the list.
    static std::unique_ptr<ForeignToplevels> open(WaylandConnection& connection);
    ~ForeignToplevels();
    ForeignToplevels(const ForeignToplevels&) = delete;
    ForeignToplevels& operator=(const ForeignToplevels&) = delete;

    // The app id of the window that has the focus (a Wayland app id, or an X11 window's class
    // as the compositor gives it); nothing when none is active or it has no app id.
    std::optional<std::string> active_app_id() const;
    // Asks the compositor to focus the window with this app id and title; false when there is none.
    bool activate(std::string_view app_id, std::string_view title);

    struct Window {
        zwlr_foreign_toplevel_handle_v1* handle = nullptr;
        std::string app_id;
        std::string title;
        bool activated = false;
        // What the compositor sent since its last "done", applied at the next.
        std::string pending_app_id;
        std::string pending_title;
        bool pending_activated = false;
    };

private:
    explicit ForeignToplevels(WaylandConnection& connection) : connection_(connection) {}
    static void on_toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle);
    static void on_finished(void* data, zwlr_foreign_toplevel_manager_v1*);

    WaylandConnection& connection_;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    wl_seat* seat_ = nullptr;
    // Read and changed only under the connection's lock.
    std::vector<std::unique_ptr<Window>> windows_;
};

}  // namespace fen
