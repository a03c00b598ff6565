#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/linux/x11.hpp"

#include "base/error.hpp"
#include "platform/linux/x11_display.hpp"

namespace fen {

// The CLIPBOARD_MANAGER selection of the freedesktop clipboard convention: a program that quits
// while it owns the clipboard (GTK and Qt programs do this) asks the manager to convert
// CLIPBOARD_MANAGER to SAVE_TARGETS and waits for the answer before it goes. We take the
// selection only when no other manager holds it, tell `asked` of each such request (with the
// window that asks, which is the clipboard's owner in the programs that do this), and answer
// it once answer() says whether the content is now ours. Runs on a connection and thread of its
// own, like SelectionOwner.
class ClipboardManager {
public:
    // Fails only when the display cannot be opened; a manager already running elsewhere is not
    // a failure (we then stay out of its way).
    static Result<std::unique_ptr<ClipboardManager>> start(std::function<void(Window)> asked);
    ~ClipboardManager();
    ClipboardManager(const ClipboardManager&) = delete;
    ClipboardManager& operator=(const ClipboardManager&) = delete;

    // Answers the waiting request: success once we own the clipboard (kept), else a refusal.
    // Does nothing when none waits.
    void answer(bool kept);
    // Whether we hold CLIPBOARD_MANAGER, as far as the serving thread has heard.
    bool managing() const { return managing_.load(); }

private:
    struct Waiting {
        Window requestor;
        Atom property;
        Atom target;
        Time time;
        std::chrono::steady_clock::time_point since;
    };

    ClipboardManager(DisplayPtr display, int wake_fd, std::function<void(Window)> asked);
    void run();
    void handle(const XEvent& event);
    void reply(const Waiting& waiting, bool success);

    DisplayPtr display_;
    Window window_;
    Atom manager_, targets_, save_targets_, timestamp_;
    int wake_fd_;
    std::function<void(Window)> asked_;
    Time owned_since_ = CurrentTime;

    // Touched by the serving thread only.
    std::optional<Waiting> waiting_;

    std::mutex mutex_;
    std::optional<bool> answer_;  // set by answer(), taken by the serving thread
    bool stopping_ = false;
    std::atomic<bool> managing_{false};
    std::thread thread_;
};

}  // namespace fen
