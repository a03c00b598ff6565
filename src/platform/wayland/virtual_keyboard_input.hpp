#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/input.hpp"
#include "platform/wayland/foreign_toplevels.hpp"
#include "platform/wayland/wayland_connection.hpp"

struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace fen {

// Key presses through the compositor's virtual-keyboard protocol: a keyboard of our own with
// the user's keymap (XKB_DEFAULT_* from the environment, else the usual "us" layout), whose keys
// go to whatever surface has the focus, Wayland or Xwayland.
class VirtualKeyboardInput final : public Input {
public:
    // Fails when the compositor offers no virtual keyboards (then nothing can be typed).
    // `windows`, where the compositor lists its windows, says which program is in front.
    static Result<std::unique_ptr<VirtualKeyboardInput>> open(WaylandConnection& connection,
                                                              const ForeignToplevels* windows);
    ~VirtualKeyboardInput() override;

    Status send_paste_keystroke(PasteKeys keys) override;
    // The app id of the active window, where the compositor lists its windows.
    std::optional<std::string> focused_program() override {
        return windows_ ? windows_->active_app_id() : std::nullopt;
    }

private:
    explicit VirtualKeyboardInput(WaylandConnection& connection);
    void key(uint32_t code, bool down);

    WaylandConnection& connection_;
    const ForeignToplevels* windows_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwp_virtual_keyboard_manager_v1* manager_ = nullptr;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    // Evdev codes of the keys we press and the modifier mask of Ctrl in our keymap.
    uint32_t control_key_ = 0;
    uint32_t shift_key_ = 0;
    uint32_t v_key_ = 0;
    uint32_t insert_key_ = 0;
    uint32_t control_mask_ = 0;
    uint32_t shift_mask_ = 0;
};

}  // namespace fen
