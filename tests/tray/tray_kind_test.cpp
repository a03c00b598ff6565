/*
 * Checks the choice between the ways of showing the tray icon, and the escaping of menu labels
 * sent over D-Bus. The choice is a plain function of the state of the links, so a table of states
 * covers it without a bus or a display.
 */
#include "app/shell/tray/tray_kind.hpp"

#include <gtest/gtest.h>

#include "app/shell/tray/dbus_menu.hpp"

namespace fen {
namespace {

struct KindCase {
    const char* what;
    // In order: session bus, X11, watcher, and how the registration with the watcher stands.
    TrayLinks links;
    TrayKind kind;
};

TEST(TrayKind, FollowsTheWatcherAndTheDisplay) {
    const KindCase cases[] = {
        {"watcher took the item", {true, true, true, Registration::Done}, TrayKind::StatusNotifierItem},
        {"watcher answering", {true, true, true, Registration::Pending}, TrayKind::StatusNotifierItem},
        {"watcher refused the item", {true, true, true, Registration::Failed}, TrayKind::XEmbed},
        {"no watcher on X11", {true, true, false, Registration::Unasked}, TrayKind::XEmbed},
        {"watcher went away", {true, true, false, Registration::Unasked}, TrayKind::XEmbed},
        {"no session bus on X11", {false, true, false, Registration::Unasked}, TrayKind::XEmbed},
        {"watcher without X11", {true, false, true, Registration::Done}, TrayKind::StatusNotifierItem},
        {"no watcher, no X11: waits", {true, false, false, Registration::Unasked}, TrayKind::Waiting},
        {"refused without X11: waits", {true, false, true, Registration::Failed}, TrayKind::Waiting},
    };
    // A pending registration already counts for the watcher; only a refusal falls back to X11, or
    // to waiting without it.
    for (const auto& c : cases) EXPECT_EQ(shown_tray_kind(c.links), c.kind) << c.what;
}

TEST(TrayKind, NeedsASessionBusOrX11) {
    EXPECT_TRUE(tray_possible({true, false, false, Registration::Unasked}));
    EXPECT_TRUE(tray_possible({false, true, false, Registration::Unasked}));
    EXPECT_FALSE(tray_possible({false, false, false, Registration::Unasked}));
}

TEST(DbusmenuLabel, DoublesUnderscoresSoNoneBecomesAnAccessKey) {
    EXPECT_EQ(dbusmenu_label("Open Fennimar"), "Open Fennimar");
    // Each underscore is doubled by itself, so a pair becomes four.
    EXPECT_EQ(dbusmenu_label("my_file__name_"), "my__file____name__");
}

}  // namespace
}  // namespace fen
