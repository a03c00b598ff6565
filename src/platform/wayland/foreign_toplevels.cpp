/*
 * Tracks the compositor's windows from protocol events and uses that list to report the active app
 * and to focus a window. Each new handle gets a Window and an Owner record; title, app id and
 * state events fill the Window's pending fields, and done copies them into the fields that the
 * public methods read. A closed event or the destructor frees handle, Window and Owner together.
 * Handlers run with the connection's lock held, so the public methods go through locked() to reach
 * the list.
 */
#include "platform/wayland/foreign_toplevels.hpp"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace fen {
namespace {

// Version 3 adds only the parent event, which nothing here needs.
constexpr uint32_t kVersion = 3;

// Listener data of one handle: the window its events change, and the list that on_closed removes
// it from.
struct Owner {
    ForeignToplevels::Window* window;
    std::vector<std::unique_ptr<ForeignToplevels::Window>>* windows;
};

ForeignToplevels::Window& window_of(void* data) {
    return *static_cast<Owner*>(data)->window;
}

void on_title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
    window_of(data).pending_title = title ? title : "";
}

void on_app_id(void* data, zwlr_foreign_toplevel_handle_v1*, const char* app_id) {
    window_of(data).pending_app_id = app_id ? app_id : "";
}

void on_output(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}

void on_state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
    bool activated = false;
    const auto* begin = static_cast<const uint32_t*>(states->data);
    // The array's size is in bytes: 8 bytes hold two states.
    const auto* end = begin + states->size / sizeof(uint32_t);
    for (const auto* state = begin; state != end; ++state) {
        if (*state == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) activated = true;
    }
    // A state list without ACTIVATED clears the flag, which is how a window loses its active mark.
    window_of(data).pending_activated = activated;
}

void on_done(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto& window = window_of(data);
    // The pending values are copied, not cleared, so after a title change alone the next done
    // applies the same app id and state again.
    window.app_id = window.pending_app_id;
    window.title = window.pending_title;
    window.activated = window.pending_activated;
}

void on_closed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    auto* owner = static_cast<Owner*>(data);
    auto& windows = *owner->windows;
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
    // The predicate reads owner->window, so the record may be deleted only after this erase, which
    // also frees the Window.
    windows.erase(std::remove_if(windows.begin(), windows.end(), [&](const auto& w) { return w.get() == owner->window; }),
                  windows.end());
    delete owner;
}

void on_parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

// Entries must follow the protocol's event order; on_output stands twice, for entering and for
// leaving an output.
const zwlr_foreign_toplevel_handle_v1_listener kHandleListener{
    on_title, on_app_id, on_output, on_output, on_state, on_done, on_closed, on_parent};

}  // namespace

std::unique_ptr<ForeignToplevels> ForeignToplevels::open(WaylandConnection& connection) {
    std::unique_ptr<ForeignToplevels> list(new ForeignToplevels(connection));
    auto* manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        connection.bind(&zwlr_foreign_toplevel_manager_v1_interface, kVersion));
    if (!manager) return nullptr;
    // May be null; the list still works then, but activate() returns false.
    list->seat_ = static_cast<wl_seat*>(connection.bind(&wl_seat_interface, 1));
    static const zwlr_foreign_toplevel_manager_v1_listener listener{on_toplevel, on_finished};
    connection.locked([&] {
        list->manager_ = manager;
        zwlr_foreign_toplevel_manager_v1_add_listener(manager, &listener, list.get());
    });
    return list;
}

ForeignToplevels::~ForeignToplevels() {
    connection_.locked([this] {
        for (auto& window : windows_) {
            // The listener's owner record goes with the handle.
            delete static_cast<Owner*>(zwlr_foreign_toplevel_handle_v1_get_user_data(window->handle));
            zwlr_foreign_toplevel_handle_v1_destroy(window->handle);
        }
        windows_.clear();
        if (manager_) zwlr_foreign_toplevel_manager_v1_stop(manager_);
        if (seat_) wl_seat_destroy(seat_);
    });
}

void ForeignToplevels::on_toplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                                   zwlr_foreign_toplevel_handle_v1* handle) {
    auto* self = static_cast<ForeignToplevels*>(data);
    auto window = std::make_unique<Window>();
    window->handle = handle;
    // The raw Window pointer stays valid when the vector grows, since only the unique_ptrs move.
    auto* owner = new Owner{window.get(), &self->windows_};
    self->windows_.push_back(std::move(window));
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandleListener, owner);
}

void ForeignToplevels::on_finished(void* data, zwlr_foreign_toplevel_manager_v1*) {
    auto* self = static_cast<ForeignToplevels*>(data);
    zwlr_foreign_toplevel_manager_v1_destroy(self->manager_);
    // Null keeps the destructor from sending stop through the destroyed proxy.
    self->manager_ = nullptr;
}

std::optional<std::string> ForeignToplevels::active_app_id() const {
    std::optional<std::string> found;
    connection_.locked([&] {
        for (const auto& window : windows_) {
            // If several windows are active, the last in the list wins; those without an app id
            // are passed over.
            if (window->activated && !window->app_id.empty()) found = window->app_id;
        }
    });
    return found;
}

bool ForeignToplevels::activate(std::string_view app_id, std::string_view title) {
    bool asked = false;
    connection_.locked([&] {
        if (!seat_) return;
        for (const auto& window : windows_) {
            if (window->app_id == app_id && window->title == title) {
                zwlr_foreign_toplevel_handle_v1_activate(window->handle, seat_);
                asked = true;
                return;
            }
        }
    });
    return asked;
}

}  // namespace fen
