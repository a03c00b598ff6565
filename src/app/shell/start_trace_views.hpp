#pragma once
#include <webkit2/webkit2.h>

#include "app/shell/web_windows.hpp"

namespace fen {

// The start-up trace's view of the windows (base/start_trace.hpp), only while it is on: the web
// process's launch, each page's load steps, the main page's DOMContentLoaded and the frame in
// which its sidebar and then its list were first rendered (told by a script of the trace's own,
// so the page carries nothing for it), the main window's map on the screen, its first draw and
// the first draw after the list was rendered ("main list drawn"). On the GTK thread: the setup
// before the views are built, the windows right after.
void trace_web_setup(const WebSetup& setup);
void trace_windows(const WebWindow& main, const WebWindow& quick);

}  // namespace fen
