#pragma once
#include <optional>

namespace fen {

// A key with its modifiers as KDE's shortcut service stores it: Qt's key code or'ed with Qt's
// modifier bits (Qt::CTRL, Qt::ALT, Qt::SHIFT, Qt::META). `keysym` is an X/XKB key symbol and
// `modifiers` an X11 modifier mask (ShiftMask 1, ControlMask 4, Mod1Mask 8 for Alt, Mod4Mask 64
// for Super). Nothing for a key that has no Qt code.
std::optional<int> qt_key(unsigned int keysym, unsigned int modifiers);

}  // namespace fen
