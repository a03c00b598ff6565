#pragma once
#include <functional>
#include <memory>
#include <string_view>

#include "base/error.hpp"
#include "platform/linux/gio_opener.hpp"
#include "platform/linux/xdg_dirs.hpp"
#include "platform/platform.hpp"

namespace fen {

class DataControlClipboard;
class ForeignToplevels;
class VirtualPointer;
class WaylandConnection;

// The desktop services in a Wayland session: the clipboard through data-control and the paste
// keystroke through a virtual keyboard, both on a connection of their own, beside GIO and the
// XDG folders. Opening needs no GTK, so the program can find out whether the compositor lets it
// watch the clipboard before it chooses GTK's backend.
class WaylandPlatform {
public:
    // A keyboard of the compositor's own, tried where it offers no virtual keyboard.
    using KeyboardOpener = std::function<Result<std::unique_ptr<Input>>(WaylandConnection&)>;
    // Fails when there is no Wayland display or it offers no data-control. A compositor without
    // virtual keyboards tries `other_keyboard`, and without that either still gives a platform,
    // whose paste keystroke fails with kCannotType.
    static Result<std::unique_ptr<WaylandPlatform>> open(const KeyboardOpener& other_keyboard = {});
    ~WaylandPlatform();
    Platform platform();
    // Whether the paste keystroke can be typed.
    bool can_type() const;
    // Whether the compositor offers a global of that interface name (to tell which one it is).
    bool offers(std::string_view interface) const;
    // The compositor's window list; null where it keeps it to itself.
    ForeignToplevels* windows() const { return windows_.get(); }
    // A pointer to hand on a click caught for the user; null where the compositor offers none.
    VirtualPointer* pointer() const { return pointer_.get(); }

private:
    WaylandPlatform();

    std::unique_ptr<WaylandConnection> connection_;
    std::unique_ptr<DataControlClipboard> clipboard_;
    std::unique_ptr<ForeignToplevels> windows_;
    std::unique_ptr<VirtualPointer> pointer_;
    std::unique_ptr<Input> input_;
    bool can_type_ = false;
    GioOpener opener_;
    XdgFolders folders_;
};

}  // namespace fen
