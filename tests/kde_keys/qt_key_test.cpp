#include "platform/kde/qt_key.hpp"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace fen {
namespace {

// X11 modifier bits, as the shortcut setting's parser gives them.
constexpr unsigned kShift = 1u << 0, kControl = 1u << 2, kAlt = 1u << 3, kSuper = 1u << 6;
// Qt's modifier bits and key codes, as KDE's shortcut service stores them.
constexpr int kQtShift = 0x02000000, kQtControl = 0x04000000, kQtAlt = 0x08000000, kQtMeta = 0x10000000;

struct Case {
    unsigned keysym;
    unsigned modifiers;
    std::optional<int> qt;
};

class QtKeyTest : public ::testing::TestWithParam<Case> {};

TEST_P(QtKeyTest, GivesQtsCode) {
    EXPECT_EQ(qt_key(GetParam().keysym, GetParam().modifiers), GetParam().qt);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, QtKeyTest,
    ::testing::Values(
        // Letters are named by their capital, whatever the case of the key symbol.
        Case{XKB_KEY_v, kControl | kAlt, kQtControl | kQtAlt | 'V'}, Case{XKB_KEY_V, kControl, kQtControl | 'V'},
        Case{XKB_KEY_grave, kControl, kQtControl | '`'}, Case{XKB_KEY_space, kSuper | kShift, kQtMeta | kQtShift | ' '},
        Case{XKB_KEY_plus, kControl, kQtControl | '+'}, Case{XKB_KEY_5, kAlt, kQtAlt | '5'},
        // Latin-1 letters too, but ÷, which has no capital.
        Case{XKB_KEY_eacute, kControl, kQtControl | 0xc9}, Case{XKB_KEY_division, kControl, kQtControl | 0xf7},
        // Keys that are not characters.
        Case{XKB_KEY_F1, kAlt, kQtAlt | 0x01000030}, Case{XKB_KEY_F12, 0, 0x0100003b},
        Case{XKB_KEY_Insert, kShift, kQtShift | 0x01000006}, Case{XKB_KEY_Page_Down, kControl, kQtControl | 0x01000017},
        Case{XKB_KEY_Return, kControl, kQtControl | 0x01000004}, Case{XKB_KEY_Escape, 0, 0x01000000},
        // Other characters by their code point; a key Qt has no code for, none.
        Case{0x0100044f /* я */, kControl, kQtControl | 0x44f}, Case{XKB_KEY_XF86AudioPlay, kControl, std::nullopt}));

}  // namespace
}  // namespace fen
