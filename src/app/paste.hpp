#pragma once
#include "app/app.hpp"
#include "store/copy.hpp"

namespace fen {

// Records the content's digest in the last-written slot, then puts the content on the
// clipboard, so that the watcher does not capture the program's own write. Called without
// the store lock.
Status write_clipboard(App& app, const ClipboardContent& content);

// Hides the quick window, then after 180 ms sends the paste keystroke from a short-lived
// thread to whatever window has the focus. Returns at once.
void start_paste(App& app);

}  // namespace fen
