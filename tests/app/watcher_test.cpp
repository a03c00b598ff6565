#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/dispatch.hpp"
#include "app/paste.hpp"
#include "app/settings_commands.hpp"
#include "app/watcher.hpp"
#include "store/vault_state.hpp"
#include "support/test_app.hpp"
#include "vault/hash.hpp"

namespace fen {
namespace {

constexpr int64_t kNow = 1'765'000'000'000;

struct WatcherTest : ::testing::Test {
    TestApp t{kNow};
    Watcher watcher{*t.app};

    void copy(std::optional<std::string> text, std::vector<std::string> formats = {},
              std::optional<std::string> source = std::nullopt, std::optional<Picture> picture = std::nullopt) {
        t.sim.clipboard.copy_elsewhere(std::move(text), std::move(picture), std::move(formats), std::move(source));
    }
    void set(std::function<void(Settings&)> change) {
        auto g = t.app->settings.lock();
        change(**g);
    }
    int64_t clips() { return t.scalar("SELECT COUNT(*) FROM clips"); }
};

Picture red_dot() { return Picture{1, 1, {255, 0, 0, 255}}; }

TEST_F(WatcherTest, NewTextIsCapturedWithItsSourceOnceAndNotRefreshedWhenSetAgain) {
    copy("hello", {}, "gedit");
    EXPECT_EQ(watcher.poll(), Outcome::Stored);
    EXPECT_EQ(t.events.take_names(), std::vector<std::string>{"clips-changed"});
    EXPECT_EQ(watcher.poll(), std::nullopt);  // same sequence number
    t.clock.fix(kNow + 1000);
    copy("hello", {}, "gedit");  // the program sets the same text again
    EXPECT_EQ(watcher.poll(), std::nullopt);
    EXPECT_EQ(t.scalar("SELECT used_at FROM clips"), kNow);
    EXPECT_EQ(t.with_store([](Store& s) {
        auto st = s.db.prepare("SELECT source FROM clips");
        (void)st->step();
        return st->text(0);
    }), "gedit");
}

TEST_F(WatcherTest, APictureInBetweenMakesTheSameTextRefreshAgain) {
    copy("hello");
    ASSERT_EQ(watcher.poll(), Outcome::Stored);
    copy(std::nullopt, {}, std::nullopt, red_dot());
    EXPECT_EQ(watcher.poll(), Outcome::Stored);
    t.clock.fix(kNow + 1000);
    copy("hello");
    EXPECT_EQ(watcher.poll(), Outcome::Refreshed);
    EXPECT_EQ(clips(), 2);
}

TEST_F(WatcherTest, TextIsPreferredOverAPicture) {
    copy("caption", {}, std::nullopt, red_dot());
    EXPECT_EQ(watcher.poll(), Outcome::Stored);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips WHERE kind = 'image'"), 0);
}

TEST_F(WatcherTest, LookAwayFormatsAreNeverCaptured) {
    for (auto format : look_away_formats()) {
        copy("hunter2 " + std::string(format), {std::string(format)});
        EXPECT_EQ(watcher.poll(), std::nullopt) << format;
    }
    EXPECT_EQ(clips(), 0);
    copy("plain");
    EXPECT_EQ(watcher.poll(), Outcome::Stored);
}

TEST_F(WatcherTest, AfterAPauseTheContentThenOnTheClipboardIsOnlyABaseline) {
    set([](Settings& s) { s.paused = true; });
    copy("while paused");
    EXPECT_EQ(watcher.poll(), std::nullopt);
    set([](Settings& s) { s.paused = false; });
    EXPECT_EQ(watcher.poll(), std::nullopt);  // the baseline: remembered, not stored
    EXPECT_EQ(clips(), 0);
    copy("next copy");
    EXPECT_EQ(watcher.poll(), Outcome::Stored);
    copy("while paused");  // copied again after another text, it is new content
    EXPECT_EQ(watcher.poll(), Outcome::Stored);
}

TEST_F(WatcherTest, AfterTheVaultLockTheContentThenOnTheClipboardIsOnlyABaseline) {
    Key key{};
    key.fill(7);
    t.with_store([&](Store& s) {
        ASSERT_TRUE(save_vault_record(s.db, VaultRecord{"c2FsdHNhbHRzYWx0c2FsdA==", "AAAA", 8, 1}));
    });
    copy("while locked");
    EXPECT_EQ(watcher.poll(), std::nullopt);
    t.with_store([&](Store& s) { s.key.fill(key); });
    EXPECT_EQ(watcher.poll(), std::nullopt);
    EXPECT_EQ(clips(), 0);
    copy("after unlock");
    EXPECT_EQ(watcher.poll(), Outcome::Stored);
}

// A script that resumes or unlocks and then copies at once: the copy is recorded although no poll
// ran between the command and the copy, and what was copied while recording was off is not,
// even when no poll saw recording off.
TEST_F(WatcherTest, ACopyRightAfterResumingOrUnlockingIsRecordedAndOneOfBeforeIsNot) {
    t.use_cheapest_vault_costs();
    struct Case {
        const char* name;
        bool poll_while_off;
        bool copy_after;
    };
    const std::vector<Case> cases = {
        {"seen off, copy after", true, true},
        {"never seen off, copy after", false, true},
        {"never seen off, nothing after", false, false},
    };
    Dispatcher dispatcher(*t.app);
    auto run = [&](const char* cmd, nlohmann::json args) { ASSERT_TRUE(dispatcher.call(cmd, args)) << cmd; };
    run("vault_enable", {{"passphrase", "correct horse"}});
    int n = 0;
    for (const auto& way : {"resume", "unlock"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way) + ": " + c.name);
            const std::string before = "copied while off " + std::to_string(++n);
            const std::string after = "copied right after " + std::to_string(n);
            copy("settled " + std::to_string(n));
            (void)watcher.poll();
            const int64_t count = clips();
            if (std::string(way) == "resume") {
                run("set_paused", {{"paused", true}});
            } else {
                run("vault_lock", nlohmann::json::object());
            }
            if (c.poll_while_off) EXPECT_EQ(watcher.poll(), std::nullopt);
            copy(before);
            if (std::string(way) == "resume") {
                run("set_paused", {{"paused", false}});
            } else {
                run("vault_unlock", {{"passphrase", "correct horse"}});
            }
            if (c.copy_after) copy(after);
            (void)watcher.poll();
            (void)watcher.poll();
            EXPECT_EQ(clips(), count + (c.copy_after ? 1 : 0));
            auto rows = dispatcher.call("list_clips", {{"query", nlohmann::json::object()}});
            ASSERT_TRUE(rows);
            std::vector<std::string> previews;
            for (const auto& row : *rows) previews.push_back(row["preview"]);
            EXPECT_EQ(std::count(previews.begin(), previews.end(), after), c.copy_after ? 1 : 0);
            EXPECT_EQ(std::count(previews.begin(), previews.end(), before), 0);
        }
    }
}

TEST_F(WatcherTest, TheProgramsOwnWriteIsSkippedOnceAndTheSlotEmptied) {
    {
        auto slot = t.app->slot.lock();
        **slot = sha256_hex(std::string_view("mine"));
    }
    ASSERT_TRUE(t.sim.clipboard.write_text("mine"));
    EXPECT_EQ(watcher.poll(), std::nullopt);
    EXPECT_EQ(**t.app->slot.lock(), std::nullopt);
    copy("other");
    ASSERT_EQ(watcher.poll(), Outcome::Stored);
    copy("mine");  // the user copies the same text later in another program
    EXPECT_EQ(watcher.poll(), Outcome::Stored);
}

TEST_F(WatcherTest, ExcludedProgramsMatchWithoutCaseOrExe) {
    set([](Settings& s) { s.excludedApps = {"  KEEPASS.EXE  ", "Bitwarden"}; });
    for (const char* source : {"keepass.exe", "KeePass", "/usr/bin/keepass", "bitwarden.exe.exe", "C:\\Apps\\BITWARDEN.EXE"}) {
        copy(std::string("from ") + source, {}, std::string(source));
        EXPECT_EQ(watcher.poll(), std::nullopt) << source;
    }
    copy("from gedit", {}, "gedit");
    EXPECT_EQ(watcher.poll(), Outcome::Stored);
    copy("no owner");
    EXPECT_EQ(watcher.poll(), Outcome::Stored);
    EXPECT_EQ(clips(), 2);
}

TEST_F(WatcherTest, PicturesAreNotReadWhenCaptureImagesIsOff) {
    set([](Settings& s) { s.captureImages = false; });
    copy(std::nullopt, {}, std::nullopt, red_dot());
    EXPECT_EQ(watcher.poll(), std::nullopt);
    copy(std::nullopt, {"text/uri-list"});  // files copied in a file manager: neither text nor picture
    EXPECT_EQ(watcher.poll(), std::nullopt);
    EXPECT_EQ(clips(), 0);
}

TEST_F(WatcherTest, IllFormedTextIsStoredAsValidUtf8) {
    copy(std::string("caf\xC3") + "\xFF!");
    EXPECT_EQ(watcher.poll(), Outcome::Stored);
    EXPECT_EQ(t.with_store([](Store& s) {
        auto st = s.db.prepare("SELECT text FROM clips");
        (void)st->step();
        return st->text(0);
    }), "caf\uFFFD\uFFFD!");
}

TEST(ProgramNames, Normalise) {
    EXPECT_EQ(normalise_program_name("KeePass.EXE"), "keepass");
    EXPECT_EQ(normalise_program_name("C:\\x\\A.exe.exe"), "a");
    EXPECT_EQ(normalise_program_name("/opt/ÉDIT"), "édit");
    EXPECT_FALSE(is_excluded(std::string("x"), {"   ", ".exe"}));
}

// The primary selection, on a steady time the test moves by hand.
struct SelectionTest : WatcherTest {
    int64_t ms = 1000;
    Watcher watcher{*t.app, [this] { return ms; }};

    SelectionTest() { keep_selected(true); }
    void keep_selected(bool on) {
        set([on](Settings& s) { s.keepSelectedText = on; });
    }
    void select(std::optional<std::string> text, std::optional<std::string> source = std::nullopt,
                std::vector<std::string> formats = {}) {
        t.sim.clipboard.selection().select_elsewhere(std::move(text), std::move(formats), std::move(source));
    }
    // Polls until the selection has stayed the same for the settling time: what that gave.
    std::optional<Outcome> settle() {
        std::optional<Outcome> outcome = watcher.poll();
        for (int i = 0; i < 4 && !outcome; ++i) {
            ms += 200;
            outcome = watcher.poll();
        }
        return outcome;
    }
    std::vector<std::string> texts() {
        return t.with_store([](Store& s) {
            std::vector<std::string> out;
            auto st = s.db.prepare("SELECT text FROM clips ORDER BY id");
            while (*st->step()) out.push_back(st->text(0));
            return out;
        });
    }
};

TEST_F(SelectionTest, OffByDefaultNothingSelectedIsRecorded) {
    keep_selected(false);
    EXPECT_FALSE(Settings{}.keepSelectedText);
    select("picked words", "mousepad");
    for (int i = 0; i < 5; ++i, ms += 1000) EXPECT_EQ(watcher.poll(), std::nullopt);
    EXPECT_EQ(clips(), 0);
    EXPECT_EQ(watcher.next_wait(), std::chrono::milliseconds(450));
}

TEST_F(SelectionTest, RecordedOnceItHasSettledNotAtEveryStepOfADrag) {
    // A drag: the selection grows every 100 ms for two seconds, polled as the watcher polls.
    std::string dragged;
    for (int step = 0; step < 20; ++step) {
        dragged += "w" + std::to_string(step) + " ";
        select(dragged, "mousepad");
        if (step % 4 == 0) EXPECT_EQ(watcher.poll(), std::nullopt);
        ms += 100;
    }
    EXPECT_EQ(watcher.poll(), std::nullopt);  // the last step, just seen
    EXPECT_EQ(watcher.next_wait(), std::chrono::milliseconds(450));
    ms += 450;
    EXPECT_EQ(watcher.poll(), std::nullopt);
    EXPECT_EQ(watcher.next_wait(), std::chrono::milliseconds(50));
    ms += 49;
    EXPECT_EQ(watcher.poll(), std::nullopt);
    EXPECT_EQ(watcher.next_wait(), std::chrono::milliseconds(10));
    ms += 1;
    EXPECT_EQ(watcher.poll(), Outcome::Stored);
    EXPECT_EQ(texts(), std::vector<std::string>{dragged});
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips WHERE source = 'mousepad'"), 1);
    EXPECT_EQ(t.events.take_names(), std::vector<std::string>{"clips-changed"});
    ms += 5000;
    EXPECT_EQ(watcher.poll(), std::nullopt);
    // The program takes the selection again with the same text (toolkits do when it is
    // clicked): not recorded or refreshed again.
    select(dragged, "mousepad");
    EXPECT_EQ(settle(), std::nullopt);
    select("another phrase");
    EXPECT_EQ(settle(), Outcome::Stored);
    EXPECT_EQ(clips(), 2);
}

TEST_F(SelectionTest, ScreenedLikeACopy) {
    const std::string key = "-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA\n-----END RSA PRIVATE KEY-----";
    set([](Settings& s) { s.excludedApps = {"keepassxc"}; });
    select(key, "mousepad");
    EXPECT_EQ(settle(), Outcome::Skipped);  // a secret, under the default policy
    select("hunter2 in the manager", "KeePassXC");
    EXPECT_EQ(settle(), std::nullopt);
    select("marked private", "some-manager", {std::string(kPasswordManagerHint)});
    EXPECT_EQ(settle(), std::nullopt);
    select("   \n\t ");
    EXPECT_EQ(settle(), Outcome::Skipped);
    EXPECT_EQ(clips(), 0);
    select("an ordinary phrase", "mousepad");
    EXPECT_EQ(settle(), Outcome::Stored);
}

TEST_F(SelectionTest, TheProgramsOwnPrimaryWriteForShiftInsertIsNotRecorded) {
    copy("on the clipboard");
    ASSERT_EQ(settle(), Outcome::Stored);
    t.sim.input.set_focused_program("XTerm");
    start_paste(*t.app, std::string("typed into xterm"));
    for (int i = 0; i < 300 && t.sim.clipboard.primary() != "typed into xterm"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(t.sim.clipboard.primary(), "typed into xterm");
    // The paste's thread still uses the program after it wrote the selection: the test goes on
    // once it has typed, so the program outlives it.
    for (int i = 0; i < 300 && t.sim.input.last_keys() != PasteKeys::ShiftInsert; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(t.sim.input.last_keys(), PasteKeys::ShiftInsert);
    EXPECT_EQ(settle(), std::nullopt);
    EXPECT_EQ(texts(), std::vector<std::string>{"on the clipboard"});
    EXPECT_EQ(**t.app->primary_slot.lock(), std::nullopt);
    // The same text selected later by the user is theirs.
    select("something else");
    ASSERT_EQ(settle(), Outcome::Stored);
    select("typed into xterm", "xterm");
    EXPECT_EQ(settle(), Outcome::Stored);
}

TEST_F(SelectionTest, ASelectionThatWasJustCopiedIsNotRecordedAgain) {
    // Copying selected text sets both the clipboard and the selection.
    copy("copied and selected", {}, "mousepad");
    select("copied and selected", "mousepad");
    EXPECT_EQ(watcher.poll(), Outcome::Stored);
    t.events.take_names();
    ms += 1000;
    EXPECT_EQ(settle(), std::nullopt);
    EXPECT_EQ(clips(), 1);
    EXPECT_TRUE(t.events.take_names().empty());
}

TEST_F(SelectionTest, NothingWhilePausedOrLockedAndWhatWasSelectedThenStaysOut) {
    set([](Settings& s) { s.paused = true; });
    select("while paused");
    EXPECT_EQ(settle(), std::nullopt);
    set([](Settings& s) { s.paused = false; });
    EXPECT_EQ(settle(), std::nullopt);
    EXPECT_EQ(clips(), 0);
    select("after the pause");
    EXPECT_EQ(settle(), Outcome::Stored);

    t.with_store([&](Store& s) {
        ASSERT_TRUE(save_vault_record(s.db, VaultRecord{"c2FsdHNhbHRzYWx0c2FsdA==", "AAAA", 8, 1}));
    });
    select("while locked");
    EXPECT_EQ(settle(), std::nullopt);
    Key key{};
    key.fill(7);
    t.with_store([&](Store& s) { s.key.fill(key); });
    EXPECT_EQ(settle(), std::nullopt);
    EXPECT_EQ(clips(), 1);

    // Switched on later: what was selected before is not taken in.
    keep_selected(false);
    select("before switching on");
    EXPECT_EQ(settle(), std::nullopt);
    keep_selected(true);
    EXPECT_EQ(settle(), std::nullopt);
    select("after switching on");
    EXPECT_EQ(settle(), Outcome::Stored);
    EXPECT_EQ(clips(), 2);
}

TEST_F(SelectionTest, APlatformWithoutAPrimarySelectionSaysSoAndRecordsNothing) {
    EXPECT_EQ((*app_info(*t.app))["primarySelection"], true);
    t.sim.clipboard.drop_primary_selection();
    EXPECT_EQ((*app_info(*t.app))["primarySelection"], false);
    select("unseen");
    EXPECT_EQ(settle(), std::nullopt);
    EXPECT_EQ(clips(), 0);
}

}  // namespace
}  // namespace fen
