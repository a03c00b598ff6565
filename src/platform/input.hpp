#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace fen {

// What a keystroke fails with where the desktop lets no program type.
constexpr std::string_view kCannotType = "Your desktop doesn't let Fennimar type, so the clip was only copied: paste it with Ctrl+V.";

// The keystroke that pastes in the window in front: Ctrl+V in most programs, Ctrl+Shift+V in
// terminals (where Ctrl+V inserts the next key literally), Shift+Insert in xterm and rxvt, which
// paste the primary selection with it.
enum class PasteKeys { CtrlV, CtrlShiftV, ShiftInsert };

// Simulated keyboard input into whatever window has the focus.
class Input {
public:
    virtual ~Input() = default;
    // Presses the modifiers, then the key, and lets them go in reverse order. Each step is tried
    // even when an earlier one failed, and any key still held at the end is released.
    virtual Status send_paste_keystroke(PasteKeys keys) = 0;
    // The program of the window that has the focus, by its window class ("XTerm",
    // "gnome-terminal-server"), or nothing where the desktop does not say.
    virtual std::optional<std::string> focused_program() = 0;
};

}  // namespace fen
