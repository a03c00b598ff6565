#pragma once
#include "app/app.hpp"
#include "store/copy.hpp"

namespace fen {

// Records the content's digest in the last-written slot, then puts the content on the
// clipboard, so that the watcher does not capture the program's own write. Called without
// the store lock.
Status write_clipboard(App& app, const ClipboardContent& content);

// Hides the quick window, then after 180 ms sends the paste keystroke that suits the window
// that has the focus (paste_keys_for), from a short-lived thread; where that keystroke pastes
// the primary selection, `text` is put there first. Returns at once.
void start_paste(App& app, std::optional<std::string> text);

}  // namespace fen
