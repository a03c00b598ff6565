#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/input.hpp"
#include "platform/kde/plasma_windows.hpp"
#include "platform/wayland/wayland_connection.hpp"

struct org_kde_kwin_fake_input;
struct wl_keyboard;
struct wl_seat;
struct xkb_keymap;

namespace fen {

// Key presses through KWin's fake input (org_kde_kwin_fake_input), which KWin gives only to a
// program whose desktop entry names the interface and starts it by its absolute path. KWin reads
// the keys as evdev codes through the session's keymap, so the codes are those of the keymap
// KWin gives our seat's keyboard (a Dvorak V is not where a US one is), in its active layout;
// until it has given one, the US places. The keys go to the window with the focus, Wayland or
// Xwayland. The window in
// front is KWin's active window, where KWin tells it (PlasmaWindows).
class FakeInputKeyboard final : public Input {
public:
    // Fails when KWin does not offer fake input to this program, or too old a one (no keys).
    static Result<std::unique_ptr<FakeInputKeyboard>> open(WaylandConnection& connection);
    ~FakeInputKeyboard() override;

    Status send_paste_keystroke(PasteKeys keys) override;
    std::optional<std::string> focused_program() override;
    // Whether KWin lets it see its window list, so focused_program can answer.
    bool knows_windows() const { return windows_ != nullptr; }

    // Evdev codes of the keys pressed.
    struct Codes {
        uint32_t control;
        uint32_t shift;
        uint32_t v;
        uint32_t insert;
    };

private:
    explicit FakeInputKeyboard(WaylandConnection& connection);
    static void on_capabilities(void* data, wl_seat* seat, uint32_t capabilities);
    static void on_keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size);
    static void on_modifiers(void* data, wl_keyboard*, uint32_t serial, uint32_t depressed, uint32_t latched,
                             uint32_t locked, uint32_t group);
    void read_codes();

    WaylandConnection& connection_;
    org_kde_kwin_fake_input* fake_input_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    // The session's keymap and its active layout, and the codes read from them; under the
    // connection's lock.
    xkb_keymap* keymap_ = nullptr;
    uint32_t layout_ = 0;
    Codes codes_;
    std::unique_ptr<PlasmaWindows> windows_;
};

}  // namespace fen
