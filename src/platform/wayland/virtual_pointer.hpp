#pragma once
#include <cstdint>
#include <memory>

#include "platform/wayland/wayland_connection.hpp"

struct wl_seat;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

namespace fen {

// A pointer of the program's own (wlroots' virtual-pointer protocol), to hand on a click that one
// of its own surfaces caught on the user's behalf: the click outside the quick window, which
// closes it, then reaches the window that was clicked.
class VirtualPointer {
public:
    // Nothing when the compositor does not offer virtual pointers.
    static std::unique_ptr<VirtualPointer> open(WaylandConnection& connection);
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    // Moves to (x, y) of the compositor's layout, `width` × `height` logical pixels large, and
    // presses and releases the left button there.
    void click(uint32_t x, uint32_t y, uint32_t width, uint32_t height);

private:
    explicit VirtualPointer(WaylandConnection& connection) : connection_(connection) {}

    WaylandConnection& connection_;
    wl_seat* seat_ = nullptr;
    zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
};

}  // namespace fen
