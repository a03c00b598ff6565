#pragma once
#include <memory>
#include <mutex>

#include "platform/input.hpp"
#include "platform/linux/x11_display.hpp"

namespace fen {

// The paste keystroke through the XTest extension, on a connection of its own. Several
// paste threads may call it at once; their keystrokes are sent one after the other.
class X11Input final : public Input {
public:
    static Result<std::unique_ptr<X11Input>> open();
    Status send_paste_keystroke(PasteKeys keys) override;
    // The window manager's active window's class (WM_CLASS), else the focus window's.
    std::optional<std::string> focused_program() override;

private:
    explicit X11Input(DisplayPtr display);

    std::mutex mutex_;
    DisplayPtr display_;
};

}  // namespace fen
