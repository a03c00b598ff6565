/*
 * Sends a paste shortcut as synthetic key events and reports the class of the focused window. Both
 * operations share one X connection and take the same mutex for their whole run, so requests from
 * different threads don't interleave. The connection is handed over only after the XTest query
 * succeeds.
 */
#include "platform/linux/x11_input.hpp"

#include "platform/linux/x11.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/linux/x11_focus.hpp"

namespace fen {
namespace {

// The keymap holds one bit per keycode, eight to a byte: keycode 37 is bit 5 of byte 4.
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

Status X11Input::send_paste_keystroke(PasteKeys keys) {
    std::lock_guard lock(mutex_);
    Display* d = display_.get();
    std::vector<KeyCode> pressed;  // in the order they go down
    if (keys != PasteKeys::ShiftInsert) pressed.push_back(XKeysymToKeycode(d, XK_Control_L));
    if (keys != PasteKeys::CtrlV) pressed.push_back(XKeysymToKeycode(d, XK_Shift_L));
    pressed.push_back(XKeysymToKeycode(d, keys == PasteKeys::ShiftInsert ? XK_Insert : XK_v));
    // XKeysymToKeycode gives 0 for a keysym that no key carries. Checking before the first event
    // means a failure here leaves nothing pressed.
    if (std::find(pressed.begin(), pressed.end(), 0) != pressed.end()) {
        return fail("The keyboard has no key for the paste keystroke");
    }

    // Every step is tried even when one before it failed.
    bool sent = true;
    for (const KeyCode key : pressed) sent &= XTestFakeKeyEvent(d, key, True, CurrentTime) != 0;
    // Releases run in reverse, so the modifiers go up only after the V or Insert key they modify.
    for (auto key = pressed.rbegin(); key != pressed.rend(); ++key) {
        sent &= XTestFakeKeyEvent(d, *key, False, CurrentTime) != 0;
    }
    XSync(d, False);

    // Leave no key of ours held down, whatever happened above.
    for (const KeyCode key : pressed) {
        if (key_is_down(d, key)) {
            XTestFakeKeyEvent(d, key, False, CurrentTime);
            XSync(d, False);
        }
    }
    if (!sent) return fail("The paste keystroke could not be sent");
    return {};
}

std::optional<std::string> X11Input::focused_program() {
    std::lock_guard lock(mutex_);
    Display* d = display_.get();
    const Window window = focused_window(d);
    if (window == None) return std::nullopt;
    XClassHint hint{};
    if (!XGetClassHint(d, window, &hint)) return std::nullopt;
    std::optional<std::string> name;
    // The name is copied here because the hint's strings are freed below; without a class the
    // result stays empty.
    if (hint.res_class) name = hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return name;
}

}  // namespace fen
