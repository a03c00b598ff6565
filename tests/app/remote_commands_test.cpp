#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/remote_commands.hpp"
#include "capture/capture.hpp"
#include "support/dispatch_app.hpp"

namespace fen {
namespace {

using json = nlohmann::json;
using Names = std::vector<std::string>;

struct RemoteApp : DispatchApp {
    RemoteCommands remote{*app, dispatcher};

    ojson ok(std::string_view name, const json& args) {
        auto r = remote.call(name, args);
        if (!r) throw std::runtime_error(std::string(name) + " failed: " + r.error().text);
        return *r;
    }
    std::string error(std::string_view name, const json& args) {
        auto r = remote.call(name, args);
        if (r) throw std::runtime_error(std::string(name) + " succeeded: " + r->dump());
        return r.error().text;
    }
};

TEST(RemoteCommands, AddStoresAClassifiedClipFromTheCommandLineAndTellsTheWindows) {
    RemoteApp t;
    ojson row = t.ok("add_text", {{"text", "https://example.com/from/a/pipe\n"}});
    EXPECT_EQ(row["kind"], "link");
    EXPECT_EQ(row["preview"], "https://example.com/from/a/pipe");
    EXPECT_EQ(row["source"], "command line");
    EXPECT_EQ(row["id"], t.scalar("SELECT id FROM clips"));
    EXPECT_EQ(t.events.take_names(), Names{"clips-changed"});
    EXPECT_NE(t.shell.tray_menu().dump().find("https://example.com/from/a/pipe"), std::string::npos);

    // The same text again only moves the clip to the top.
    t.clock.fix(1'765'000'060'000);
    EXPECT_EQ(t.ok("add_text", {{"text", "https://example.com/from/a/pipe\n"}})["id"], row["id"]);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 1);
    EXPECT_EQ(t.scalar("SELECT used_at FROM clips"), 1'765'000'060'000);
}

TEST(RemoteCommands, AddRefusesWhatACopyWouldNotRecordWithItsReason) {
    RemoteApp t;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" \n\t\u3000", "There's no text to add"},
        {std::string(kAddTextLimit + 1, 'x'), "That text is too long to keep (over 2 MB)"},
        {"bad \xff bytes", "That text isn't valid UTF-8"},
        {"AKIAIOSFODNN7EXAMPLE", "That text looks like a secret, and secrets aren't recorded"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(t.error("add_text", {{"text", text}}), message);
    EXPECT_NE(t.error("add_text", json::object()).find("invalid args `text`"), std::string::npos);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 0);
    EXPECT_TRUE(t.events.take().empty());

    // Exactly at the limit is still a clip.
    EXPECT_EQ(t.ok("add_text", {{"text", std::string(kAddTextLimit, 'y')}})["bytes"], kAddTextLimit);
}

TEST(RemoteCommands, AddWhileTheVaultIsLockedAsksToUnlockAndSealsOnceUnlocked) {
    RemoteApp t;
    t.use_cheapest_vault_costs();
    t.ok("vault_enable", {{"passphrase", "correct horse"}});
    t.ok("vault_lock", json::object());
    t.events.take();
    EXPECT_EQ(t.error("add_text", {{"text", "a note"}}), "Unlock Fennimar first");
    EXPECT_TRUE(t.events.take().empty());
    t.ok("vault_unlock", {{"passphrase", "correct horse"}});
    ojson row = t.ok("add_text", {{"text", "a note"}});
    EXPECT_EQ(row["preview"], "a note");
    EXPECT_FALSE(row["locked"]);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips WHERE cipher IS NOT NULL AND text IS NULL"), 1);
}

TEST(RemoteCommands, ExportToWritesTheFileGivenAndNothingElse) {
    RemoteApp t;
    ASSERT_EQ(capture_text(*t.app, "exported text", std::nullopt), Outcome::Stored);
    const auto target = t.dir.path() / "out" / "history.json";
    std::filesystem::create_directories(target.parent_path());
    EXPECT_EQ(t.ok("export_to", {{"path", target.string()}}), target.string());
    std::ifstream file(target);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("\"exported text\""), std::string::npos);

    EXPECT_EQ(t.error("export_to", {{"path", "relative.json"}}), "Give the export file's full path");
    EXPECT_FALSE(t.error("export_to", {{"path", (t.dir.path() / "missing" / "x.json").string()}}).empty());
    EXPECT_FALSE(std::filesystem::exists(t.dir.path() / "missing"));
}

TEST(RemoteCommands, ImportFromReadsTheFileItIsGivenAndTellsTheWindows) {
    RemoteApp t;
    ASSERT_EQ(capture_text(*t.app, "moved along", std::nullopt), Outcome::Stored);
    const auto file = t.dir.path() / "history.json";
    t.ok("export_to", {{"path", file.string()}});
    t.ok("delete_clips", {{"ids", {1}}});
    t.events.take();
    EXPECT_EQ(t.ok("import_from", {{"path", file.string()}}), (ojson{{"added", 1}, {"merged", 0}, {"snippets", 0}}));
    EXPECT_EQ(t.events.take_names(), (Names{"clips-changed", "snippets-changed"}));
    EXPECT_EQ(t.error("import_from", {{"path", "history.json"}}), "Give the full path of the file to import");
    EXPECT_FALSE(t.error("import_from", {{"path", (t.dir.path() / "gone.json").string()}}).empty());
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 1);
}

TEST(RemoteCommands, HasClipAndTheWindowsCommandsPassThrough) {
    RemoteApp t;
    ASSERT_EQ(capture_text(*t.app, "kept", std::nullopt), Outcome::Stored);
    const int64_t id = t.scalar("SELECT id FROM clips");
    t.events.take();
    EXPECT_EQ(t.ok("has_clip", {{"id", id}}), true);
    EXPECT_EQ(t.ok("has_clip", {{"id", id + 1}}), false);
    EXPECT_EQ(t.ok("pin_clips", {{"ids", {id}}, {"pinned", true}}), nullptr);
    EXPECT_EQ(t.events.take_names(), Names{"clips-changed"});
    const json everything = {{"query", json::object()}};
    EXPECT_EQ(t.ok("list_clips", everything), t.dispatcher.call("list_clips", everything).value());
    EXPECT_EQ(t.error("pin_clip", json::object()), "command pin_clip not found");
}

}  // namespace
}  // namespace fen
