#include "platform/kde/plasma_windows.hpp"

#include <wayland-client.h>

#include "plasma-window-management-client-protocol.h"

namespace fen {
namespace {

PlasmaWindows::Window* window_of(void* data) {
    return static_cast<PlasmaWindows::Window*>(data);
}

void on_title(void*, org_kde_plasma_window*, const char*) {}
void on_app_id(void* data, org_kde_plasma_window*, const char* app_id) {
    window_of(data)->app_id = app_id ? app_id : "";
}
void on_state(void* data, org_kde_plasma_window*, uint32_t flags) {
    window_of(data)->active = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE) != 0;
}
void on_virtual_desktop(void*, org_kde_plasma_window*, int32_t) {}
void on_icon_name(void*, org_kde_plasma_window*, const char*) {}
void on_initial_state(void*, org_kde_plasma_window*) {}
void on_parent(void*, org_kde_plasma_window*, org_kde_plasma_window*) {}
void on_geometry(void*, org_kde_plasma_window*, int32_t, int32_t, uint32_t, uint32_t) {}
void on_icon(void*, org_kde_plasma_window*) {}
void on_pid(void*, org_kde_plasma_window*, uint32_t) {}
void on_text(void*, org_kde_plasma_window*, const char*) {}
void on_menu(void*, org_kde_plasma_window*, const char*, const char*) {}

void on_show_desktop(void*, org_kde_plasma_window_management*, uint32_t) {}
void on_stacking(void*, org_kde_plasma_window_management*, wl_array*) {}
void on_stacking_uuids(void*, org_kde_plasma_window_management*, const char*) {}

}  // namespace

Result<std::unique_ptr<PlasmaWindows>> PlasmaWindows::open(WaylandConnection& connection) {
    std::unique_ptr<PlasmaWindows> windows(new PlasmaWindows(connection));
    // Version 16 is KWin 5.27's; the handlers below cover every event up to it.
    windows->manager_ = static_cast<org_kde_plasma_window_management*>(
        connection.bind(&org_kde_plasma_window_management_interface, 16));
    if (!windows->manager_) return fail("KWin does not tell this program which window is active");
    static const org_kde_plasma_window_management_listener listener{on_show_desktop, on_window, on_stacking,
                                                                    on_stacking_uuids, &PlasmaWindows::on_window_uuid};
    org_kde_plasma_window_management_add_listener(windows->manager_, &listener, windows.get());
    return windows;
}

PlasmaWindows::PlasmaWindows(WaylandConnection& connection) : connection_(connection) {}

PlasmaWindows::~PlasmaWindows() {
    connection_.locked([this] {
        for (auto& [proxy, window] : windows_) org_kde_plasma_window_destroy(proxy);
        windows_.clear();
        if (manager_) org_kde_plasma_window_management_destroy(manager_);
    });
}

void PlasmaWindows::on_window(void* data, org_kde_plasma_window_management* manager, uint32_t id) {
    static_cast<PlasmaWindows*>(data)->follow(org_kde_plasma_window_management_get_window(manager, id));
}

void PlasmaWindows::on_window_uuid(void* data, org_kde_plasma_window_management* manager, uint32_t,
                                   const char* uuid) {
    static_cast<PlasmaWindows*>(data)->follow(org_kde_plasma_window_management_get_window_by_uuid(manager, uuid));
}

void PlasmaWindows::follow(org_kde_plasma_window* proxy) {
    static const org_kde_plasma_window_listener listener{
        on_title,  on_app_id,   on_state, on_virtual_desktop, on_icon_name, on_unmapped, on_initial_state,
        on_parent, on_geometry, on_icon,  on_pid,             on_text,      on_text,     on_menu,
        on_text,   on_text,     on_text};
    auto window = std::make_unique<Window>();
    window->owner = this;
    org_kde_plasma_window_add_listener(proxy, &listener, window.get());
    windows_.emplace(proxy, std::move(window));
}

void PlasmaWindows::on_unmapped(void* data, org_kde_plasma_window* proxy) {
    PlasmaWindows* self = window_of(data)->owner;
    org_kde_plasma_window_destroy(proxy);
    self->windows_.erase(proxy);
}

std::optional<std::string> PlasmaWindows::active_app() {
    std::optional<std::string> found;
    connection_.locked([&] {
        for (const auto& [proxy, window] : windows_) {
            if (window->active && !window->app_id.empty()) found = window->app_id;
        }
    });
    return found;
}

}  // namespace fen
