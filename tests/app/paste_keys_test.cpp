#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/paste_keys.hpp"
#include "capture/capture.hpp"
#include "support/dispatch_app.hpp"

namespace fen {
namespace {

TEST(PasteKeys, TerminalsAndTheUsersAppsGetTheirOwnKeystroke) {
    const std::vector<std::string> none;
    const std::vector<std::string> users = {"  Emacs ", "XTERM", "", "Cool-Editor"};
    const struct {
        std::optional<std::string> program;
        const std::vector<std::string>& list;
        PasteKeys keys;
    } cases[] = {
        {std::nullopt, none, PasteKeys::CtrlV},
        {"Mousepad", none, PasteKeys::CtrlV},
        {"Chromium", none, PasteKeys::CtrlV},
        {"XTerm", none, PasteKeys::ShiftInsert},
        {"URxvt", none, PasteKeys::ShiftInsert},
        {"Gnome-terminal", none, PasteKeys::CtrlShiftV},
        {"konsole", none, PasteKeys::CtrlShiftV},
        {"Xfce4-terminal", none, PasteKeys::CtrlShiftV},
        {"Alacritty", none, PasteKeys::CtrlShiftV},
        {"kitty", none, PasteKeys::CtrlShiftV},
        {"xtermish-editor", none, PasteKeys::CtrlV},
        {"", none, PasteKeys::CtrlV},
        // The user's entries, trimmed and without regard to case, and ahead of the built-in lists.
        {"emacs", users, PasteKeys::CtrlShiftV},
        {"Cool-Editor", users, PasteKeys::CtrlShiftV},
        {"XTerm", users, PasteKeys::CtrlShiftV},
        {"Mousepad", users, PasteKeys::CtrlV},
        {"Gnome-terminal", users, PasteKeys::CtrlShiftV},
        {"URxvt", users, PasteKeys::ShiftInsert},
        // An empty entry matches nothing, not even a program without a class name.
        {"", users, PasteKeys::CtrlV},
        {std::nullopt, users, PasteKeys::CtrlV},
        {"Emacs-x11", users, PasteKeys::CtrlV},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(paste_keys_for(c.program, c.list), c.keys)
            << c.program.value_or("(unknown)") << " with " << c.list.size() << " entries";
    }
}

// Waits for the paste thread, which sends its keystroke 180 ms after the command.
bool pasted(DispatchApp& t) {
    for (int i = 0; i < 200; ++i) {
        if (t.sim.input.take_pastes() > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(PasteKeys, QuickPasteSendsTheFrontProgramsKeystrokeAndFillsThePrimaryForShiftInsert) {
    DispatchApp t;
    ASSERT_EQ(capture_text(*t.app, "echo hello", std::nullopt), Outcome::Stored);

    t.sim.input.set_focused_program("Gnome-terminal");
    t.ok("copy_clip", {{"id", 1}, {"paste", true}});
    ASSERT_TRUE(pasted(t));
    EXPECT_EQ(t.sim.input.last_keys(), PasteKeys::CtrlShiftV);
    EXPECT_EQ(t.sim.clipboard.primary(), "");

    t.sim.input.set_focused_program("XTerm");
    t.ok("copy_clip", {{"id", 1}, {"paste", true}});
    ASSERT_TRUE(pasted(t));
    EXPECT_EQ(t.sim.input.last_keys(), PasteKeys::ShiftInsert);
    EXPECT_EQ(t.sim.clipboard.primary(), "echo hello");

    t.sim.input.set_focused_program(std::nullopt);
    t.ok("copy_clip", {{"id", 1}, {"paste", true}});
    ASSERT_TRUE(pasted(t));
    EXPECT_EQ(t.sim.input.last_keys(), PasteKeys::CtrlV);
}

TEST(PasteKeys, QuickPasteFollowsTheAppsSavedInSettings) {
    DispatchApp t;
    ASSERT_EQ(capture_text(*t.app, "(message \"hi\")", std::nullopt), Outcome::Stored);
    t.sim.input.set_focused_program("Emacs");
    t.ok("copy_clip", {{"id", 1}, {"paste", true}});
    ASSERT_TRUE(pasted(t));
    EXPECT_EQ(t.sim.input.last_keys(), PasteKeys::CtrlV);

    auto settings = t.ok("app_info")["settings"];
    settings["ctrlShiftVApps"] = {" emacs "};
    EXPECT_EQ(t.ok("save_settings", {{"settings", settings}})["settings"]["ctrlShiftVApps"], ojson::array({"emacs"}));
    t.ok("copy_clip", {{"id", 1}, {"paste", true}});
    ASSERT_TRUE(pasted(t));
    EXPECT_EQ(t.sim.input.last_keys(), PasteKeys::CtrlShiftV);
}

}  // namespace
}  // namespace fen
