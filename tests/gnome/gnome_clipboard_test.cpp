// Naming the program behind a copy on GNOME: the X11 owner's program, unless that is the shell
// passing a Wayland program's copy on, when what the extension reported names it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/gnome/gnome_clipboard.hpp"
#include "platform/linux/process_name.hpp"
#include "platform/sim/sim_platform.hpp"

namespace fen {
namespace {

using namespace std::chrono_literals;

// One row of the naming table: who X11 says owns the selection, whether the extension is
// reporting, what it reported, and the program name that must come out.
struct Case {
    const char* name;
    const char* x11_owner;
    bool reporting;
    std::optional<CopySource> report;
    std::optional<std::string> expected;  // "self" is this test's own executable
};

class GnomeClipboardTest : public testing::TestWithParam<Case> {};

TEST_P(GnomeClipboardTest, names_the_program_behind_the_copy) {
    const Case& c = GetParam();
    SimClipboard x11;
    x11.copy_elsewhere("text", std::nullopt, {}, std::string(c.x11_owner));
    CopySources sources;
    // Reporting is set before the report is handed in, because switching it off drops the reports.
    // With it off, the report handed in next must not change the answer.
    sources.set_reporting(c.reporting);
    if (c.report) sources.report(*c.report);
    GnomeClipboard clipboard(x11, sources);
    auto expected = c.expected;
    // Worked out at run time through the same process lookup, so the expectation holds whatever
    // the test binary is called.
    if (expected == "self") expected = process_file_name(getpid());
    EXPECT_EQ(clipboard.owner_program(), expected);
}

// A process id that is sure to be alive. Rows expecting "gedit" or "gnome-shell" carry it too: if
// their report were wrongly used, this test's own name would come out instead.
const pid_t self = getpid();

INSTANTIATE_TEST_SUITE_P(
    Sources, GnomeClipboardTest,
    testing::Values(
        Case{"an_x11_program_is_named_by_x11", "gedit", true, CopySource{"wayland", self, "Other", "other"}, "gedit"},
        Case{"a_wayland_copy_is_named_by_its_process", "gnome-shell", true, CopySource{"wayland", self, "Term", "t"}, "self"},
        Case{"without_a_process_by_its_window_class", "gnome-shell", true,
             CopySource{"wayland", 0, "org.gnome.TextEditor", "org.gnome.TextEditor"}, "org.gnome.TextEditor"},
        Case{"without_a_class_by_its_app_id", "gnome-shell", true, CopySource{"wayland", 0, "", "org.gnome.Console"},
             "org.gnome.Console"},
        // Our own writes and X11 programs' copies come as X11 sources: they say nothing of Wayland copies.
        Case{"an_x11_report_names_no_wayland_copy", "gnome-shell", true, CopySource{"x11", self, "Term", "t"}, "gnome-shell"},
        Case{"without_the_extension_the_shell_it_is", "gnome-shell", false, CopySource{"wayland", self, "Term", "t"},
             "gnome-shell"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The first argument is the greatest age a report may have, the second how long to wait for one.
// The report comes after about 50 ms, well inside the 5000 ms wait.
TEST(CopySources, a_report_coming_while_the_watcher_waits_is_taken) {
    CopySources sources;
    sources.set_reporting(true);
    std::thread late([&] {
        std::this_thread::sleep_for(50ms);
        sources.report({"wayland", 0, "Late", ""});
    });
    auto found = sources.latest_wayland(2000ms, 5000ms);
    // Joined before the assertion, since a failed ASSERT returns at once and destroying a thread
    // still joinable ends the program.
    late.join();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->wm_class, "Late");
}

TEST(CopySources, a_report_older_than_the_copy_is_not_taken) {
    CopySources sources;
    sources.set_reporting(true);
    sources.report({"wayland", 0, "Old", ""});
    std::this_thread::sleep_for(20ms);
    // The report is at least 20 ms old against a limit of 5 ms, and the 10 ms wait brings no newer
    // one.
    EXPECT_FALSE(sources.latest_wayland(5ms, 10ms));
}

TEST(CopySources, the_extension_going_away_forgets_its_reports) {
    CopySources sources;
    sources.set_reporting(true);
    sources.report({"wayland", 0, "Before", ""});
    sources.set_reporting(false);
    sources.set_reporting(true);
    // An age limit of 2000 ms would still admit "Before", so only the switching off can explain
    // the empty answer.
    EXPECT_FALSE(sources.latest_wayland(2000ms, 10ms));
}

}  // namespace
}  // namespace fen
