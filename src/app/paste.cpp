#include "app/paste.hpp"

#include <chrono>
#include <thread>

namespace fen {

Status write_clipboard(App& app, const ClipboardContent& content) {
    {
        auto slot = app.slot.lock();
        if (!slot) return tl::unexpected(slot.error());
        **slot = content_digest(content);
    }
    ClipboardService& clipboard = app.platform.clipboard;
    if (auto text = std::get_if<std::string>(&content)) return clipboard.write_text(*text);
    return clipboard.write_picture(std::get<Picture>(content));
}

void start_paste(App& app) {
    app.shell.hide_quick();
    Input& input = app.platform.input;
    std::thread([&input] {
        std::this_thread::sleep_for(std::chrono::milliseconds(180));
        // Nothing to report to: the command has already replied.
        (void)input.send_paste_keystroke();
    }).detach();
}

}  // namespace fen
