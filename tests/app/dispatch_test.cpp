#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/watcher.hpp"
#include "capture/capture.hpp"
#include "support/dispatch_app.hpp"

namespace fen {
namespace {

using json = nlohmann::json;
using Names = std::vector<std::string>;

TEST(Dispatch, ArgumentErrorsNameTheCommandAndChangeNothing) {
    DispatchApp t;
    ASSERT_EQ(capture_text(*t.app, "hello", std::nullopt), Outcome::Stored);
    t.events.take();
    EXPECT_EQ(t.error("list_clips"),
              "invalid args `query` for command `list_clips`: command list_clips missing required key query");
    EXPECT_EQ(t.error("pin_clips", {{"ids", {1}}, {"pinned", "true"}}),
              "invalid args `pinned` for command `pin_clips`: invalid type: string, expected a boolean");
    EXPECT_EQ(t.error("pin_clip", {{"ids", {1}}, {"pinned", true}}), "command pin_clip not found");
    EXPECT_EQ(t.error("clip_detail", {{"id", 1.5}, {"full", false}}),
              "invalid args `id` for command `clip_detail`: invalid type: number, expected i64");
    EXPECT_NE(t.error("list_clips", {{"query", {{"limit", nullptr}}}}).find("invalid args `query`"), std::string::npos);
    EXPECT_EQ(t.scalar("SELECT pinned FROM clips"), 0);
    EXPECT_TRUE(t.events.take().empty());
}

TEST(Dispatch, CommandsWithoutArgumentsTakeAnAbsentObject) {
    DispatchApp t;
    EXPECT_TRUE(t.call("stats", nullptr));
    EXPECT_TRUE(t.call("folders", json::array()));
    EXPECT_EQ(t.ok("list_clips", {{"query", json::object()}}), ojson::array());
}

TEST(Dispatch, DeleteSendsOneClipsChangedOnlyWhenItWorks) {
    DispatchApp t;
    ASSERT_EQ(capture_text(*t.app, "hello", std::nullopt), Outcome::Stored);
    t.events.take();
    EXPECT_EQ(t.ok("delete_clips", {{"ids", {1, 99}}}), 1);
    EXPECT_EQ(t.events.take_names(), Names{"clips-changed"});
    ASSERT_EQ(capture_text(*t.app, "again", std::nullopt), Outcome::Stored);
    t.events.take();
    t.with_store([](Store& s) {
        ASSERT_TRUE(s.db.exec("CREATE TRIGGER keep BEFORE DELETE ON clips BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
    });
    EXPECT_EQ(t.error("delete_clips", {{"ids", {t.scalar("SELECT id FROM clips")}}}), "kept");
    EXPECT_TRUE(t.events.take().empty());
}

TEST(Dispatch, VaultCommandsSendTheirThreeEventsInOrderAndRebuildTheTray) {
    DispatchApp t;
    t.use_cheapest_vault_costs();
    int menus = 0;
    t.shell.build_menu = [&, build = t.shell.build_menu] {
        ++menus;
        return build();
    };
    t.ok("vault_lock");
    EXPECT_EQ(t.events.take_names(), (Names{"state-changed", "clips-changed", "snippets-changed"}));
    EXPECT_EQ(menus, 1);
    t.ok("vault_enable", {{"passphrase", "correct horse"}});
    EXPECT_EQ(t.events.take_names(), (Names{"state-changed", "clips-changed", "snippets-changed"}));
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(t.ok("app_info")["vault"], "unlocked");
    t.ok("vault_lock");
    t.events.take();
    EXPECT_EQ(t.error("vault_unlock", {{"passphrase", "wrong horse"}}), "That passphrase isn't right");
    EXPECT_TRUE(t.events.take().empty());
    EXPECT_EQ(menus, 3);
    EXPECT_EQ(t.ok("app_info")["vault"], "locked");
}

TEST(Dispatch, SaveSettingsReturnsTheClampedValues) {
    DispatchApp t;
    auto info = t.ok("save_settings", {{"settings", {{"keepDays", 5000}, {"theme", "Dark"}, {"launchAtLogin", true}}}});
    EXPECT_EQ(info["settings"]["keepDays"], 3650);
    EXPECT_EQ(info["settings"]["maxItems"], 5000);
    EXPECT_EQ(info["settings"]["theme"], "system");
    EXPECT_TRUE(t.shell.launch_at_login());
    EXPECT_EQ(t.events.take_names(), Names{"state-changed"});
    auto g = t.app->settings.lock();
    EXPECT_EQ((*g)->keepDays, 3650u);
}

TEST(Dispatch, ARefusedShortcutKeepsTheOldOneAndSavesNothing) {
    DispatchApp t;
    ASSERT_TRUE(t.shell.register_shortcut("Ctrl+Alt+V"));
    t.shell.reserve_shortcut("Ctrl+Shift+X");
    EXPECT_EQ(t.error("save_settings", {{"settings", {{"shortcut", "Ctrl+Shift+X"}, {"paused", true}}}}),
              "Couldn't use Ctrl+Shift+X as a shortcut (the key combination is already grabbed). Another app may "
              "already use it.");
    EXPECT_EQ(t.shell.shortcut(), "Ctrl+Alt+V");
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM settings"), 0);
    EXPECT_FALSE(t.ok("app_info")["settings"]["paused"]);
    EXPECT_TRUE(t.events.take().empty());
}

TEST(Dispatch, SetPausedShowsInAppInfoAndTheTray) {
    DispatchApp t;
    t.ok("set_paused", {{"paused", true}});
    EXPECT_TRUE(t.ok("app_info")["settings"]["paused"]);
    EXPECT_TRUE(t.shell.tray_menu()[2]["checked"]);
    EXPECT_EQ(t.events.take_names(), Names{"state-changed"});
    EXPECT_EQ(t.error("save_settings", {{"settings", {{"keepDays", -1}}}}).rfind("invalid args `settings`", 0), 0u);
}

TEST(Dispatch, PoisonedSettingsLockFailsTheSettingsCommands) {
    DispatchApp t;
    try {
        auto g = t.app->settings.lock();
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(t.error("set_paused", {{"paused", true}}), "poisoned lock: another task failed inside");
    EXPECT_EQ(t.error("save_settings", {{"settings", json::object()}}), "poisoned lock: another task failed inside");
    // The store lock carries on.
    EXPECT_TRUE(t.call("stats"));
}

TEST(Dispatch, WindowCommands) {
    DispatchApp t;
    t.ok("toggle_quick_window");
    EXPECT_TRUE(t.shell.quick_visible());
    auto sent = t.events.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "quick-shown");
    EXPECT_EQ(sent[0].target, "quick");
    t.ok("hide_quick");
    EXPECT_FALSE(t.shell.quick_visible());
    t.ok("open_main");
    EXPECT_EQ(t.shell.main_shown(), 1);
}

TEST(Dispatch, QuitAndCopyTextAreTheWindowsToo) {
    DispatchApp t;
    t.ok("quit");
    EXPECT_EQ(t.shell.quit_count(), 1);
    // A line of the page's own goes on the clipboard as it is, and is not recorded as a copy.
    Watcher watcher(*t.app);
    t.ok("copy_text", {{"text", "exec fennimar --hidden"}});
    EXPECT_EQ(t.sim.clipboard.snapshot().text, "exec fennimar --hidden");
    EXPECT_EQ(watcher.poll(), std::nullopt);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 0);
    EXPECT_NE(t.error("copy_text", {{"text", 3}}).find("invalid args `text`"), std::string::npos);
}

TEST(Dispatch, ExportToAChosenFileOrNothingWhenTheChoiceIsCancelled) {
    DispatchApp t;
    ASSERT_EQ(capture_text(*t.app, "exported where the user said", std::nullopt), Outcome::Stored);
    const auto folder = t.dir.path() / "chosen";
    std::filesystem::create_directories(folder);
    // Cancelled: nothing written, no error.
    EXPECT_EQ(t.ok("export_history_as"), nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    t.shell.set_save_folder(folder);
    const auto written = t.ok("export_history_as");
    ASSERT_TRUE(written.is_string()) << written.dump();
    const std::filesystem::path path = written.get<std::string>();
    EXPECT_EQ(path.parent_path(), folder);
    EXPECT_TRUE(path.filename().string().starts_with("Fennimar-export-")) << path;
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("exported where the user said"), std::string::npos);

    // A file that cannot be written gives the file system's text.
    t.shell.set_save_folder(t.dir.path() / "no such folder");
    EXPECT_FALSE(t.error("export_history_as").empty());
}

TEST(Dispatch, ImportOfAChosenFileOrNothingWhenTheChoiceIsCancelled) {
    DispatchApp t;
    ASSERT_EQ(capture_text(*t.app, "moved with its history", std::nullopt), Outcome::Stored);
    t.shell.set_save_folder(t.dir.path());
    const std::filesystem::path file = t.ok("export_history_as").get<std::string>();
    t.ok("clear_history", {{"everything", true}});

    EXPECT_EQ(t.ok("import_history_chosen"), nullptr);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 0);
    t.shell.set_open_file(file);
    EXPECT_EQ(t.ok("import_history_chosen"), (ojson{{"added", 1}, {"merged", 0}, {"snippets", 0}}));
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips WHERE text = 'moved with its history'"), 1);
    t.shell.set_open_file(t.dir.path() / "gone.json");
    EXPECT_FALSE(t.error("import_history_chosen").empty());
}

}  // namespace
}  // namespace fen
