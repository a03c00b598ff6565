#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/input.hpp"

namespace fen {

// The keystroke that pastes in the program in front, by its window class: terminals read Ctrl+V
// as "insert the next key literally", so they get Ctrl+Shift+V, and xterm and rxvt, which paste
// the clipboard with neither, Shift+Insert (the primary selection). The user's own list
// (`ctrlShiftVApps`) comes first and gives Ctrl+Shift+V, so that a terminal set up otherwise can
// be taught too. Every other program, and an unknown one, gets Ctrl+V. Classes compare without
// regard to case or the white space round an entry.
PasteKeys paste_keys_for(const std::optional<std::string>& program, const std::vector<std::string>& ctrl_shift_v_apps);

}  // namespace fen
