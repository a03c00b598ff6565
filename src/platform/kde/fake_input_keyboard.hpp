#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/input.hpp"
#include "platform/kde/plasma_windows.hpp"
#include "platform/wayland/wayland_connection.hpp"

struct org_kde_kwin_fake_input;

namespace fen {

// Key presses through KWin's fake input (org_kde_kwin_fake_input), which KWin gives only to a
// program whose desktop entry names the interface and starts it by its absolute path. The keys
// go through KWin's own keymap to the window with the focus, Wayland or Xwayland. The window in
// front is KWin's active window, where KWin tells it (PlasmaWindows).
class FakeInputKeyboard final : public Input {
public:
    // Fails when KWin does not offer fake input to this program, or too old a one (no keys).
    static Result<std::unique_ptr<FakeInputKeyboard>> open(WaylandConnection& connection);
    ~FakeInputKeyboard() override;

    Status send_paste_keystroke(PasteKeys keys) override;
    std::optional<std::string> focused_program() override;

private:
    explicit FakeInputKeyboard(WaylandConnection& connection);

    WaylandConnection& connection_;
    org_kde_kwin_fake_input* fake_input_ = nullptr;
    std::unique_ptr<PlasmaWindows> windows_;
};

}  // namespace fen
