#pragma once
#include <memory>

#include "base/error.hpp"
#include "platform/linux/gio_opener.hpp"
#include "platform/linux/xdg_dirs.hpp"
#include "platform/platform.hpp"

namespace fen {

class X11Clipboard;
class X11Input;

// The real desktop services on Linux: the X11 clipboard and keyboard, GIO and the XDG
// folders. Needs an X display ($DISPLAY). This header keeps the X11 headers (and their
// macros) away from its includers. In the desktop program, create it after GTK has opened
// its display, so that our X error handler is installed last and passes GTK's errors on.
class LinuxPlatform {
public:
    static Result<std::unique_ptr<LinuxPlatform>> open();
    ~LinuxPlatform();
    Platform platform();

private:
    LinuxPlatform(std::unique_ptr<X11Clipboard> clipboard, std::unique_ptr<X11Input> input);

    std::unique_ptr<X11Clipboard> clipboard_;
    std::unique_ptr<X11Input> input_;
    GioOpener opener_;
    XdgFolders folders_;
};

}  // namespace fen
