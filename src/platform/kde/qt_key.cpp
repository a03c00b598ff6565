#include "platform/kde/qt_key.hpp"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <utility>

namespace fen {
namespace {

// Qt's modifier bits (Qt::KeyboardModifier).
constexpr int kQtShift = 0x02000000;
constexpr int kQtControl = 0x04000000;
constexpr int kQtAlt = 0x08000000;
constexpr int kQtMeta = 0x10000000;

// The keys that are not characters, by their Qt::Key code.
constexpr std::pair<unsigned int, int> kNamedKeys[] = {
    {XKB_KEY_Escape, 0x01000000},    {XKB_KEY_Tab, 0x01000001},       {XKB_KEY_BackSpace, 0x01000003},
    {XKB_KEY_Return, 0x01000004},    {XKB_KEY_KP_Enter, 0x01000005},  {XKB_KEY_Insert, 0x01000006},
    {XKB_KEY_Delete, 0x01000007},    {XKB_KEY_Pause, 0x01000008},     {XKB_KEY_Print, 0x01000009},
    {XKB_KEY_Home, 0x01000010},      {XKB_KEY_End, 0x01000011},       {XKB_KEY_Left, 0x01000012},
    {XKB_KEY_Up, 0x01000013},        {XKB_KEY_Right, 0x01000014},     {XKB_KEY_Down, 0x01000015},
    {XKB_KEY_Page_Up, 0x01000016},   {XKB_KEY_Page_Down, 0x01000017}, {XKB_KEY_Menu, 0x01000055},
};

// Qt names a character key by its upper-case letter.
int upper(unsigned int c) {
    if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 'A');
    // Latin-1's small letters (but ÷ and ÿ) lie 0x20 above their capitals.
    if (c >= 0xe0 && c <= 0xfe && c != 0xf7) return static_cast<int>(c - 0x20);
    return static_cast<int>(c);
}

std::optional<int> qt_code(unsigned int keysym) {
    for (const auto& [sym, code] : kNamedKeys) {
        if (sym == keysym) return code;
    }
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F35) return 0x01000030 + static_cast<int>(keysym - XKB_KEY_F1);
    // Latin-1 key symbols are their characters; other characters are 0x01000000 + code point.
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) return upper(keysym);
    if (keysym > 0x01000100 && keysym <= 0x0110ffff) return static_cast<int>(keysym - 0x01000000);
    return std::nullopt;
}

}  // namespace

std::optional<int> qt_key(unsigned int keysym, unsigned int modifiers) {
    auto code = qt_code(keysym);
    if (!code) return std::nullopt;
    int key = *code;
    if (modifiers & (1u << 0)) key |= kQtShift;
    if (modifiers & (1u << 2)) key |= kQtControl;
    if (modifiers & (1u << 3)) key |= kQtAlt;
    if (modifiers & (1u << 6)) key |= kQtMeta;
    return key;
}

}  // namespace fen
