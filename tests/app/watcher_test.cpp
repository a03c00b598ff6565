#include <gtest/gtest.h>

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

}  // namespace
}  // namespace fen
