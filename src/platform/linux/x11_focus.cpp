#include "platform/linux/x11_focus.hpp"

#include "platform/linux/x11_display.hpp"

namespace fen {
namespace {

// A window-valued property of a window, or None.
Window window_property(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window value = None;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (type == XA_WINDOW && format == 32 && count == 1) value = *reinterpret_cast<Window*>(data);
        XFree(data);
    }
    return value;
}

}  // namespace

bool window_manager_running(Display* display) {
    const Atom check = existing_atom(display, "_NET_SUPPORTING_WM_CHECK");
    if (check == None) return false;
    const Window wm = window_property(display, DefaultRootWindow(display), check);
    if (wm == None) return false;
    // A window manager that died leaves the property behind: its window must still point at itself.
    ErrorTrap trap(display);
    const Window self = window_property(display, wm, check);
    return !trap.failed() && self == wm;
}

Window focused_window(Display* display) {
    if (window_manager_running(display)) {
        const Atom active = existing_atom(display, "_NET_ACTIVE_WINDOW");
        if (active != None) {
            const Window w = window_property(display, DefaultRootWindow(display), active);
            if (w != None) return w;
        }
    }
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == PointerRoot || focus == DefaultRootWindow(display)) return None;
    return focus;
}

void focus_window(Display* display, Window window, Time time) {
    if (window == None) return;
    ErrorTrap trap(display);
    if (window_manager_running(display)) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = intern_atom(display, "_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;  // source: a pager, which the user drives directly
        event.xclient.data.l[1] = static_cast<long>(time);
        event.xclient.data.l[2] = 0;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    } else {
        XSetInputFocus(display, window, RevertToParent, time);
    }
    // A window that vanished meanwhile is no error worth reporting.
    (void)trap.failed();
}

}  // namespace fen
