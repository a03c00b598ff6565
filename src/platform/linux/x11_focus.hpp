#pragma once
#include "platform/linux/x11.hpp"

namespace fen {

// Which top-level window has the keyboard focus, and giving it back later: the way a
// quick-paste window returns the focus to the program that was in front before it opened.
// Every function uses the connection it is given from the thread that owns it.

// Whether an EWMH window manager runs (its _NET_SUPPORTING_WM_CHECK window exists).
bool window_manager_running(Display* display);

// The window in front: the window manager's _NET_ACTIVE_WINDOW when one runs, else the
// X input focus. None when nothing has the focus.
Window focused_window(Display* display);

// Gives the focus to the window: through the window manager's _NET_ACTIVE_WINDOW request
// when one runs (as a pager would ask, so that focus-stealing rules let it through), else
// with XSetInputFocus. `time` is the X server time of the user action behind it.
void focus_window(Display* display, Window window, Time time);

}  // namespace fen
