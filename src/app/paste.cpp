/*
 * Puts content on the clipboard and then types the paste keystroke into the window in front.
 * Commands call write_clipboard first and start_paste only after it succeeded. The two share
 * digest slots in App, one for the clipboard and one for the primary selection, each filled before
 * its write. The keystroke comes from a detached thread that refers to `app`, which must outlive
 * it.
 */
#include "app/paste.hpp"

#include "app/paste_keys.hpp"
#include "vault/hash.hpp"

#include <atomic>
#include <chrono>
#include <thread>

namespace fen {

Status write_clipboard(App& app, const ClipboardContent& content) {
    {
        // The lock ends with this block, before the clipboard is called. Without a recorded
        // digest, nothing is written.
        auto slot = app.slot.lock();
        if (!slot) return tl::unexpected(slot.error());
        **slot = content_digest(content);
    }
    ClipboardService& clipboard = app.platform.clipboard;
    if (auto text = std::get_if<std::string>(&content.main)) return clipboard.write_text(*text, content.formats);
    return clipboard.write_picture(std::get<Picture>(content.main), content.formats);
}

void start_paste(App& app, std::optional<std::string> text) {
    app.shell.hide_quick();
    std::thread([&app, text = std::move(text)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(180));
        std::vector<std::string> ctrl_shift_v_apps;
        if (auto settings = app.settings.lock()) ctrl_shift_v_apps = (*settings)->ctrlShiftVApps;
        // Asked only after the wait, once the quick window has had time to give up the focus.
        const PasteKeys keys = paste_keys_for(app.platform.input.focused_program(), ctrl_shift_v_apps);
        if (keys == PasteKeys::ShiftInsert && text) {
            if (auto slot = app.primary_slot.lock()) **slot = sha256_hex(*text);
            (void)app.platform.clipboard.write_primary_text(*text);
        }
        // The command has already replied. A desktop that lets no program type is said once:
        // the clip is on the clipboard, and the user pastes it.
        auto sent = app.platform.input.send_paste_keystroke(keys);
        static std::atomic<bool> told{false};
        if (!sent && sent.error().text == kCannotType && !told.exchange(true)) {
            app.shell.notify("Ready to paste", std::string(kCannotType));
        }
    }).detach();
}

}  // namespace fen
