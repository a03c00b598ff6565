#include "platform/linux/x11_input.hpp"

#include "platform/linux/x11.hpp"

#include <array>

namespace fen {
namespace {

bool key_is_down(Display* display, KeyCode key) {
    std::array<char, 32> keys{};
    XQueryKeymap(display, keys.data());
    return (keys[key / 8] >> (key % 8)) & 1;
}

}  // namespace

Result<std::unique_ptr<X11Input>> X11Input::open() {
    auto display = open_display();
    if (!display) return tl::unexpected(display.error());
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display->get(), &event_base, &error_base, &major, &minor))
        return fail("The X server lacks the XTest extension");
    return std::unique_ptr<X11Input>(new X11Input(std::move(*display)));
}

X11Input::X11Input(DisplayPtr display) : display_(std::move(display)) {}

Status X11Input::send_paste_keystroke() {
    std::lock_guard lock(mutex_);
    Display* d = display_.get();
    const KeyCode control = XKeysymToKeycode(d, XK_Control_L);
    const KeyCode v = XKeysymToKeycode(d, XK_v);
    if (control == 0 || v == 0) return fail("The keyboard has no Ctrl or V key");

    // Every step is tried even when one before it failed.
    bool sent = true;
    sent &= XTestFakeKeyEvent(d, control, True, CurrentTime) != 0;
    sent &= XTestFakeKeyEvent(d, v, True, CurrentTime) != 0;
    sent &= XTestFakeKeyEvent(d, v, False, CurrentTime) != 0;
    sent &= XTestFakeKeyEvent(d, control, False, CurrentTime) != 0;
    XSync(d, False);

    // Leave no key of ours held down, whatever happened above.
    for (const KeyCode key : {v, control}) {
        if (key_is_down(d, key)) {
            XTestFakeKeyEvent(d, key, False, CurrentTime);
            XSync(d, False);
        }
    }
    if (!sent) return fail("The paste keystroke could not be sent");
    return {};
}

}  // namespace fen
