#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "app/shell/accelerator.hpp"
#include "base/error.hpp"

namespace fen {

// One global shortcut grabbed on the X root window with XGrabKey, also with Num Lock and Caps
// Lock on. Lives on the GTK thread: grab and release run there, and the press handler is
// called there with the X server time of the key press. Key releases are ignored.
class GlobalShortcut {
public:
    explicit GlobalShortcut(std::function<void(uint32_t time)> on_press);
    ~GlobalShortcut();
    GlobalShortcut(const GlobalShortcut&) = delete;
    GlobalShortcut& operator=(const GlobalShortcut&) = delete;

    // Releases the current grab, then grabs this one; fails with the X server's error text
    // (another client holding the key gives BadAccess) and then holds no grab.
    Status grab(const Accelerator& accelerator);
    void release();

private:
    struct Grab {
        int keycode;
        unsigned int modifiers;
    };
    static int filter(void* xevent, void* event, void* data);
    unsigned int lock_modifiers_mask() const;

    std::function<void(uint32_t)> on_press_;
    std::vector<Grab> grabs_;
    int keycode_ = 0;
    unsigned int modifiers_ = 0;
    bool filtering_ = false;
};

}  // namespace fen
