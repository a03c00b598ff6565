#pragma once
#include <string_view>

#include "base/error.hpp"

namespace fen {

// What a keystroke fails with where the desktop lets no program type.
constexpr std::string_view kCannotType = "Your desktop doesn't let Fennimar type, so the clip was only copied: paste it with Ctrl+V.";

// Simulated keyboard input into whatever window has the focus.
class Input {
public:
    virtual ~Input() = default;
    // Sends Ctrl down, V down, V up, Ctrl up. Each step is tried even when an earlier one
    // failed, and any key still held at the end is released.
    virtual Status send_paste_keystroke() = 0;
};

}  // namespace fen
