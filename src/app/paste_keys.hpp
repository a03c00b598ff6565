#pragma once
#include <optional>
#include <string>

#include "platform/input.hpp"

namespace fen {

// The keystroke that pastes in the program in front, by its window class: terminals read Ctrl+V
// as "insert the next key literally", so they get Ctrl+Shift+V, and xterm and rxvt, which paste
// the clipboard with neither, Shift+Insert (the primary selection). Every other program, and an
// unknown one, gets Ctrl+V. Classes compare without regard to case.
PasteKeys paste_keys_for(const std::optional<std::string>& program);

}  // namespace fen
