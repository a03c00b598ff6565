/*
 * Sends paste keystrokes through X11Input to a real window and reads back what the X server
 * delivers to it. The window must be mapped and focused before the first keystroke, and the events
 * are then compared in order, with the modifiers each one carried. At the end the server's own key
 * map shows whether a key was left down. All waiting shares one deadline of ten seconds.
 */
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>

#include "platform/linux/x11_display.hpp"
#include "platform/linux/x11_input.hpp"

namespace fen {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Waits for the next event of the window's connection, up to the deadline.
bool next_event(Display* d, XEvent& event, SteadyClock::time_point deadline) {
    // Events may already sit in Xlib's queue while the socket is silent, so the queue is asked
    // before each poll. XPending also flushes requests not yet sent.
    while (XPending(d) == 0) {
        // Rounded down to whole milliseconds. Leaving at zero or below matters, because a negative
        // timeout would make poll wait without end.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) return false;
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        // The result isn't needed: after a timeout, a signal or new data the loop asks the queue
        // and the clock again.
        poll(&fd, 1, static_cast<int>(left.count()));
    }
    XNextEvent(d, &event);
    return true;
}

struct Key {
    bool press;
    KeySym sym;
    bool with_control;
    bool with_shift;
    bool operator==(const Key&) const = default;
};

// GoogleTest prints keys with this when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Key& key) {
    return out << (key.press ? "press " : "release ") << XKeysymToString(key.sym)
               << (key.with_control ? " with Ctrl" : "") << (key.with_shift ? " with Shift" : "");
}

TEST(PasteKeystroke, the_focused_window_receives_each_paste_keystroke_and_no_key_stays_down) {
    auto opened = open_display();
    ASSERT_TRUE(opened);
    Display* d = opened->get();
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 100, 0, 0, 0);
    // Chosen before the window is mapped, or its MapNotify could be missed.
    XSelectInput(d, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask);
    XMapWindow(d, window);
    const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
    XEvent event;
    // The server refuses to focus a window that isn't viewable, so the mapping is awaited first.
    do {
        ASSERT_TRUE(next_event(d, event, deadline)) << "the window was not mapped";
    } while (event.type != MapNotify);
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    // Returns once the server has handled the focus request, so no key can be sent ahead of it.
    XSync(d, False);

    auto input = X11Input::open();
    ASSERT_TRUE(input) << input.error().text;
    ASSERT_TRUE((*input)->send_paste_keystroke(PasteKeys::CtrlV));

    // Skips events that aren't keys. At the deadline it returns the keys it has, so a missing key
    // shows up as a shorter list.
    const auto read_keys = [&](size_t count) {
        std::vector<Key> keys;
        while (keys.size() < count && next_event(d, event, deadline)) {
            if (event.type != KeyPress && event.type != KeyRelease) continue;
            // Index 0 is the key's unshifted symbol, so V reads as XK_v even while Shift is down.
            keys.push_back({event.type == KeyPress, XLookupKeysym(&event.xkey, 0),
                            (event.xkey.state & ControlMask) != 0, (event.xkey.state & ShiftMask) != 0});
        }
        return keys;
    };
    // An event's state holds the modifiers from just before it: Control's own press shows no Ctrl,
    // its release does.
    EXPECT_EQ(read_keys(4), (std::vector<Key>{
                                {true, XK_Control_L, false, false},
                                {true, XK_v, true, false},
                                {false, XK_v, true, false},
                                {false, XK_Control_L, true, false},
                            }));
    // Terminals: Ctrl+Shift+V; xterm and rxvt: Shift+Insert.
    ASSERT_TRUE((*input)->send_paste_keystroke(PasteKeys::CtrlShiftV));
    EXPECT_EQ(read_keys(6), (std::vector<Key>{
                                {true, XK_Control_L, false, false},
                                {true, XK_Shift_L, true, false},
                                {true, XK_v, true, true},
                                {false, XK_v, true, true},
                                {false, XK_Shift_L, true, true},
                                {false, XK_Control_L, true, false},
                            }));
    ASSERT_TRUE((*input)->send_paste_keystroke(PasteKeys::ShiftInsert));
    EXPECT_EQ(read_keys(4), (std::vector<Key>{
                                {true, XK_Shift_L, false, false},
                                {true, XK_Insert, false, true},
                                {false, XK_Insert, false, true},
                                {false, XK_Shift_L, false, true},
                            }));

    // The program in front, by its window class.
    XClassHint hint{const_cast<char*>("xterm"), const_cast<char*>("XTerm")};
    // The class is the hint's second string, so XTerm is expected below, not xterm.
    XSetClassHint(d, window, &hint);
    XSync(d, False);
    EXPECT_EQ((*input)->focused_program(), std::optional<std::string>("XTerm"));

    char down[32];
    XQueryKeymap(d, down);
    // The map has one bit for each key code: code 37 is bit 5 of byte 4.
    for (const KeySym sym : {XK_Control_L, XK_Shift_L, XK_v, XK_Insert}) {
        const KeyCode code = XKeysymToKeycode(d, sym);
        EXPECT_FALSE((down[code / 8] >> (code % 8)) & 1) << XKeysymToString(sym) << " is still down";
    }
}

}  // namespace
}  // namespace fen
