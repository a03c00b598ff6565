#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/paste_keys.hpp"
#include "capture/capture.hpp"
#include "support/dispatch_app.hpp"

namespace fen {
namespace {

TEST(PasteKeys, TerminalsGetTheirOwnKeystroke) {
    const struct {
        std::optional<std::string> program;
        PasteKeys keys;
    } cases[] = {
        {std::nullopt, PasteKeys::CtrlV},
        {"Mousepad", PasteKeys::CtrlV},
        {"Chromium", PasteKeys::CtrlV},
        {"XTerm", PasteKeys::ShiftInsert},
        {"URxvt", PasteKeys::ShiftInsert},
        {"Gnome-terminal", PasteKeys::CtrlShiftV},
        {"konsole", PasteKeys::CtrlShiftV},
        {"Xfce4-terminal", PasteKeys::CtrlShiftV},
        {"Alacritty", PasteKeys::CtrlShiftV},
        {"kitty", PasteKeys::CtrlShiftV},
        {"xtermish-editor", PasteKeys::CtrlV},
        {"", PasteKeys::CtrlV},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(paste_keys_for(c.program), c.keys) << c.program.value_or("(unknown)");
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

}  // namespace
}  // namespace fen
