#include <gtest/gtest.h>

#include "capture/capture.hpp"
#include "support/dispatch_app.hpp"

namespace fen {
namespace {

using Ids = std::vector<std::string>;

Ids ids(const std::vector<MenuEntry>& menu) {
    Ids out;
    for (const auto& e : menu) out.push_back(e.kind == MenuEntry::Kind::Separator ? "-" : e.id);
    return out;
}

TEST(TrayMenu, EmptyHistoryHasOneSeparatorAndNoClips) {
    DispatchApp t;
    auto menu = build_tray_menu(*t.app);
    EXPECT_EQ(ids(menu), (Ids{"open", "quick", "pause", "-", "quit"}));
    EXPECT_EQ(menu[1].label, "Quick paste    Ctrl+Alt+V");
    EXPECT_EQ(menu[2].kind, MenuEntry::Kind::Check);
    EXPECT_FALSE(menu[2].checked);
}

TEST(TrayMenu, SixRecentClipsWithTheFortyEightCharacterRule) {
    DispatchApp t(1000);
    std::string exactly48(48, 'a'), is49(49, 'b');
    const char* texts[] = {"one", "two", "three", "four", "five"};
    for (int i = 0; i < 5; ++i) {
        t.clock.fix(1000 + i);
        ASSERT_EQ(capture_text(*t.app, texts[i], std::nullopt), Outcome::Stored);
    }
    t.clock.fix(2000);
    ASSERT_EQ(capture_text(*t.app, exactly48, std::nullopt), Outcome::Stored);
    t.clock.fix(3000);
    ASSERT_EQ(capture_text(*t.app, is49, std::nullopt), Outcome::Stored);
    auto menu = build_tray_menu(*t.app);
    EXPECT_EQ(ids(menu), (Ids{"open", "quick", "pause", "-", "clip:7", "clip:6", "clip:5", "clip:4", "clip:3",
                              "clip:2", "-", "quit"}));
    EXPECT_EQ(menu[4].label, std::string(48, 'b') + "\u2026");
    EXPECT_EQ(menu[5].label, exactly48);
}

TEST(TrayMenu, LockedClipsReadLockedAndAreDisabled) {
    DispatchApp t;
    t.use_cheapest_vault_costs();
    ASSERT_EQ(capture_text(*t.app, "hello", std::nullopt), Outcome::Stored);
    t.ok("vault_enable", {{"passphrase", "correct horse"}});
    t.ok("vault_lock");
    auto menu = build_tray_menu(*t.app);
    ASSERT_EQ(menu[4].id, "clip:1");
    EXPECT_EQ(menu[4].label, "Locked");
    EXPECT_FALSE(menu[4].enabled);
}

TEST(TrayLook, FollowsThePauseAndTheVaultWithTheLockWinning) {
    DispatchApp t;
    t.use_cheapest_vault_costs();
    EXPECT_EQ(tray_look(*t.app), TrayLook::Recording);
    t.ok("set_paused", {{"paused", true}});
    EXPECT_EQ(tray_look(*t.app), TrayLook::Paused);
    t.ok("vault_enable", {{"passphrase", "correct horse"}});
    t.ok("vault_lock");
    EXPECT_EQ(tray_look(*t.app), TrayLook::Locked);
    t.ok("set_paused", {{"paused", false}});
    EXPECT_EQ(tray_look(*t.app), TrayLook::Locked);
    t.ok("vault_unlock", {{"passphrase", "correct horse"}});
    EXPECT_EQ(tray_look(*t.app), TrayLook::Recording);
    EXPECT_EQ(tray_tooltip(TrayLook::Recording), "Fennimar");
    EXPECT_NE(tray_tooltip(TrayLook::Paused), tray_tooltip(TrayLook::Locked));
}

TEST(TrayMenu, ChosenEntries) {
    DispatchApp t;
    ASSERT_EQ(capture_text(*t.app, "hello", std::nullopt), Outcome::Stored);
    EXPECT_EQ(handle_menu(*t.app, t.dispatcher, "pause"), MenuResult::Done);
    EXPECT_TRUE(t.ok("app_info")["settings"]["paused"]);
    EXPECT_TRUE(t.shell.tray_menu()[2]["checked"]);
    handle_menu(*t.app, t.dispatcher, "pause");
    EXPECT_FALSE(t.ok("app_info")["settings"]["paused"]);

    for (const char* ignored : {"clip:", "clip:1x", "clip: 1", "clip:+-1", "clip:0x1", "clips:1", "other"}) {
        handle_menu(*t.app, t.dispatcher, ignored);
        EXPECT_FALSE(t.sim.clipboard.snapshot().text) << ignored;
    }
    handle_menu(*t.app, t.dispatcher, "clip:+1");
    EXPECT_EQ(t.sim.clipboard.snapshot().text, "hello");
    EXPECT_EQ(t.sim.input.take_pastes(), 0);
    handle_menu(*t.app, t.dispatcher, "open");
    EXPECT_EQ(t.shell.main_shown(), 1);
    handle_menu(*t.app, t.dispatcher, "quick");
    EXPECT_TRUE(t.shell.quick_visible());
    EXPECT_EQ(handle_menu(*t.app, t.dispatcher, "quit"), MenuResult::Quit);
}

TEST(QuickWindow, CentredAThirdOfTheWayDown) {
    EXPECT_EQ(quick_window_position(0, 0, 1920, 1040, 720, 480), (Point{600, 186}));
    EXPECT_EQ(quick_window_position(1920, 24, 1280, 1000, 720, 480), (Point{2200, 197}));
    EXPECT_EQ(quick_window_position(0, 0, 700, 400, 720, 480), (Point{-10, -26}));
}

}  // namespace
}  // namespace fen
