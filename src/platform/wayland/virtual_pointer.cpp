/*
 * Replays a left click at an absolute position through a virtual pointer. open() only binds the
 * manager and seat; click() creates the device when first needed and keeps it for later clicks,
 * and the destructor releases it before its manager.
 */
#include "platform/wayland/virtual_pointer.hpp"

#include <wayland-client.h>

#include <chrono>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace fen {
namespace {

constexpr uint32_t kLeftButton = 0x110;  // BTN_LEFT of linux/input-event-codes.h

uint32_t now_ms() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

std::unique_ptr<VirtualPointer> VirtualPointer::open(WaylandConnection& connection) {
    auto* manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        connection.bind(&zwlr_virtual_pointer_manager_v1_interface, 1));
    if (!manager) return nullptr;
    std::unique_ptr<VirtualPointer> pointer(new VirtualPointer(connection));
    pointer->manager_ = manager;
    pointer->seat_ = static_cast<wl_seat*>(connection.bind(&wl_seat_interface, 1));
    return pointer;
}

// The manager needs no null test, since open() creates the object only after binding it; the
// pointer is null if click() never ran.
VirtualPointer::~VirtualPointer() {
    connection_.locked([this] {
        if (pointer_) zwlr_virtual_pointer_v1_destroy(pointer_);
        zwlr_virtual_pointer_manager_v1_destroy(manager_);
        if (seat_) wl_seat_destroy(seat_);
    });
}

void VirtualPointer::click(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    connection_.locked([&] {
        // Made on first use: a pointer device added to the seat changes what every program is told.
        if (!pointer_) pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, seat_);
        // The position is relative to the given extent: x = 960 with width = 1920 lands halfway
        // across.
        zwlr_virtual_pointer_v1_motion_absolute(pointer_, now_ms(), x, y, width, height);
        // A frame ends a group of events that belong together; motion, press and release each get
        // their own, so they arrive as successive steps.
        zwlr_virtual_pointer_v1_frame(pointer_);
        zwlr_virtual_pointer_v1_button(pointer_, now_ms(), kLeftButton, WL_POINTER_BUTTON_STATE_PRESSED);
        zwlr_virtual_pointer_v1_frame(pointer_);
        zwlr_virtual_pointer_v1_button(pointer_, now_ms(), kLeftButton, WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer_);
    });
}

}  // namespace fen
