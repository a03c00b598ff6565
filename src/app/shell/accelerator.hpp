#pragma once
#include <string>

#include "base/error.hpp"

namespace fen {

// A global shortcut as X11 sees it: a key symbol and the modifier mask (ShiftMask,
// ControlMask, Mod1Mask for Alt, Mod4Mask for Super).
struct Accelerator {
    unsigned int keysym = 0;
    unsigned int modifiers = 0;
    bool operator==(const Accelerator&) const = default;
};

// Reads modifier names and one key joined by "+", as "Ctrl+Alt+V", "Ctrl+`" or "Alt+F12".
// Names are case-insensitive. Modifiers: Ctrl (Control, CmdOrCtrl, CommandOrControl), Alt
// (Option), Shift, Super (Meta, Cmd, Command, Win). The key: one character, or a key name such
// as Space, Enter, Tab, Escape, F1 to F24, Up, PageDown, Backquote, Plus. Fails with the reason.
Result<Accelerator> parse_accelerator(const std::string& text);

// The accelerator in GTK's syntax ("<Control><Alt>v"), as GNOME Shell binds keys.
std::string gtk_accelerator_text(const Accelerator& accelerator);

}  // namespace fen
