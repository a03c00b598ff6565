/*
 * Owns the display connection and runs its event loop. open() connects and does one roundtrip,
 * which fills the table of globals that offers() and bind() search; start() then hands reading and
 * dispatching to a thread. That thread sleeps in poll without the lock, and takes it to run
 * handlers and to check the stop and broken flags.
 */
#include "platform/wayland/wayland_connection.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace fen {

Result<std::unique_ptr<WaylandConnection>> WaylandConnection::open() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        return fail(std::string("cannot connect to the Wayland display ") + (name ? name : "(WAYLAND_DISPLAY is not set)"));
    }
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display, wake));
    static const wl_registry_listener listener{on_global, on_global_remove};
    connection->registry_ = wl_display_get_registry(display);
    wl_registry_add_listener(connection->registry_, &listener, connection.get());
    if (auto done = connection->roundtrip(); !done) return tl::unexpected(done.error());
    return connection;
}

WaylandConnection::WaylandConnection(wl_display* display, int wake_fd) : display_(display), wake_fd_(wake_fd) {}

// The flag is set before the wake-up, so the thread finds it when poll returns; the display may be
// closed only after the join, since the thread uses it until then.
WaylandConnection::~WaylandConnection() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    const uint64_t one = 1;
    (void)!write(wake_fd_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    if (registry_) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
    close(wake_fd_);
}

void WaylandConnection::on_global(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
    static_cast<WaylandConnection*>(data)->globals_.emplace(interface, Global{name, version});
}

void WaylandConnection::on_global_remove(void*, wl_registry*, uint32_t) {}

bool WaylandConnection::offers(std::string_view interface) const {
    std::lock_guard lock(mutex_);
    return globals_.find(interface) != globals_.end();
}

void* WaylandConnection::bind(const wl_interface* interface, uint32_t version) {
    std::lock_guard lock(mutex_);
    auto found = globals_.find(std::string_view(interface->name));
    if (found == globals_.end()) return nullptr;
    // Takes the lower of the two versions: asking for 3 where 2 is offered binds 2.
    return wl_registry_bind(registry_, found->second.name, interface, std::min(version, found->second.version));
}

Status WaylandConnection::roundtrip() {
    if (wl_display_roundtrip(display_) < 0) {
        broken_ = true;
        return fail(std::string("the Wayland compositor closed the connection (") + std::strerror(errno) + ")");
    }
    return {};
}

void WaylandConnection::start() {
    thread_ = std::thread([this] { run(); });
}

// The mutex isn't recursive, so `work` must not call locked(), bind(), offers() or alive(); event
// handlers, which already run under it, must not either.
void WaylandConnection::locked(const std::function<void()>& work) {
    {
        std::lock_guard lock(mutex_);
        work();
    }
    flush();
}

void WaylandConnection::flush() {
    wl_display_flush(display_);
}

bool WaylandConnection::alive() const {
    std::lock_guard lock(mutex_);
    return !broken_;
}

void WaylandConnection::run() {
    const int fd = wl_display_get_fd(display_);
    for (;;) {
        {
            // Preparing a read fails while events are still queued, so those are dispatched first,
            // under the lock because that runs handlers.
            std::lock_guard lock(mutex_);
            if (stopping_ || broken_) return;
            while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
        }
        // Requests that handlers queued go out before we sleep.
        wl_display_flush(display_);
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        const int ready = poll(fds, 2, -1);
        // Hang-ups and errors also lead to a read, whose failure marks the connection broken.
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (wl_display_read_events(display_) < 0) {
                std::lock_guard lock(mutex_);
                broken_ = true;
                return;
            }
        } else {
            // A prepared read must end in a read or a cancel, or other threads reading this
            // display would wait for it.
            wl_display_cancel_read(display_);
        }
        // Reading only queued the events; their handlers run here.
        std::lock_guard lock(mutex_);
        if (wl_display_dispatch_pending(display_) < 0) broken_ = true;
    }
}

}  // namespace fen
