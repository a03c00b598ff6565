#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/watcher.hpp"
#include "base/base64.hpp"
#include "capture/capture.hpp"
#include "capture/picture_capture.hpp"
#include "store/snippets.hpp"
#include "support/dispatch_app.hpp"

namespace fen {
namespace {

using json = nlohmann::json;
using Names = std::vector<std::string>;
constexpr int64_t kNow = 1'765'000'000'000;

Picture gradient(uint32_t w, uint32_t h) {
    Picture p{w, h, std::vector<uint8_t>(size_t{w} * h * 4)};
    for (size_t i = 0; i < p.rgba.size(); ++i) p.rgba[i] = static_cast<uint8_t>(i * 7);
    return p;
}

TEST(CopyClip, PutsTheExactTextBackCountsTheUseAndIsNotCapturedAgain) {
    DispatchApp t(kNow);
    Watcher watcher(*t.app);
    t.sim.clipboard.copy_elsewhere(std::string("  two\r\nlines  "), std::nullopt, {}, std::string("gedit"));
    ASSERT_EQ(watcher.poll(), Outcome::Stored);
    t.sim.clipboard.copy_elsewhere(std::string("other"), std::nullopt, {}, std::nullopt);
    ASSERT_EQ(watcher.poll(), Outcome::Stored);
    t.events.take();
    t.clock.fix(kNow + 60'000);

    t.ok("copy_clip", {{"id", 1}, {"paste", false}});
    EXPECT_EQ(t.sim.clipboard.snapshot().text, "  two\r\nlines  ");
    EXPECT_EQ(t.scalar("SELECT uses FROM clips WHERE id = 1"), 1);
    EXPECT_EQ(t.scalar("SELECT used_at FROM clips WHERE id = 1"), kNow + 60'000);
    EXPECT_EQ(t.events.take_names(), Names{"clips-changed"});
    EXPECT_EQ(watcher.poll(), std::nullopt);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 2);
    // Copied later by another program, the same text is captured (refreshed) again.
    t.sim.clipboard.copy_elsewhere(std::string("other"), std::nullopt, {}, std::nullopt);
    ASSERT_EQ(watcher.poll(), Outcome::Refreshed);
    t.sim.clipboard.copy_elsewhere(std::string("  two\r\nlines  "), std::nullopt, {}, std::nullopt);
    EXPECT_EQ(watcher.poll(), Outcome::Refreshed);
}

TEST(CopyClip, ASensitiveClipGoesBackInFull) {
    DispatchApp t;
    t.with_store([](Store& s) {
        Settings settings;
        settings.secretPolicy = "mask";
        ASSERT_TRUE(write_settings(s.db, settings));
    });
    ASSERT_EQ(capture_text(*t.app, "key AKIAIOSFODNN7EXAMPLE", std::nullopt), Outcome::Stored);
    t.ok("copy_clip", {{"id", 1}, {"paste", false}});
    EXPECT_EQ(t.sim.clipboard.snapshot().text, "key AKIAIOSFODNN7EXAMPLE");
}

TEST(CopyClip, PicturesGoBackWholeAndMissingFilesLeaveTheClipboardAlone) {
    DispatchApp t;
    Picture picture = gradient(500, 400);
    ASSERT_EQ(capture_picture(*t.app, picture, std::nullopt), Outcome::Stored);
    t.ok("copy_clip", {{"id", 1}, {"paste", false}});
    auto snap = t.sim.clipboard.snapshot();
    ASSERT_TRUE(snap.picture);
    EXPECT_EQ(*snap.picture, picture);
    EXPECT_EQ(snap.formats, Names{"image/png"});

    t.sim.clipboard.copy_elsewhere(std::string("keep me"), std::nullopt, {}, std::nullopt);
    for (auto& f : std::filesystem::directory_iterator(t.data_dir() / "images")) std::filesystem::remove(f.path());
    EXPECT_EQ(t.error("copy_clip", {{"id", 1}, {"paste", false}}), "The picture file is missing");
    EXPECT_EQ(t.sim.clipboard.snapshot().text, "keep me");
    EXPECT_EQ(t.error("copy_clip", {{"id", 42}, {"paste", false}}), "That clip is gone");
}

TEST(CopyClip, LockedClipsAndClipboardFailures) {
    DispatchApp t;
    t.use_cheapest_vault_costs();
    ASSERT_EQ(capture_text(*t.app, "hello", std::nullopt), Outcome::Stored);
    t.sim.clipboard.fail_writes("The clipboard is busy");
    EXPECT_EQ(t.error("copy_clip", {{"id", 1}, {"paste", false}}), "The clipboard is busy");
    EXPECT_EQ(t.scalar("SELECT uses FROM clips"), 1);  // counted before the write
    t.sim.clipboard.fail_writes(std::nullopt);
    t.ok("vault_enable", {{"passphrase", "correct horse"}});
    t.ok("vault_lock");
    EXPECT_EQ(t.error("copy_clip", {{"id", 1}, {"paste", false}}), "Unlock Fennimar first");
}

TEST(CopyClip, PasteHidesTheQuickWindowThenSendsTheKeystroke) {
    DispatchApp t;
    ASSERT_EQ(capture_text(*t.app, "hello", std::nullopt), Outcome::Stored);
    t.ok("toggle_quick_window");
    ASSERT_TRUE(t.shell.quick_visible());
    t.ok("copy_clip", {{"id", 1}, {"paste", true}});
    EXPECT_FALSE(t.shell.quick_visible());
    EXPECT_EQ(t.sim.input.take_pastes(), 0);  // not before 180 ms
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(t.sim.input.take_pastes(), 1);
}

TEST(UseSnippet, ExpandsCountsAndWritesTheText) {
    DispatchApp t(kNow);
    auto id = t.with_store([](Store& s) { return save_snippet(s, std::nullopt, "Sig", ";sig", "{clipboard} {{x}} {year}", 1); });
    ASSERT_TRUE(id);
    t.sim.clipboard.copy_elsewhere(std::string("from {date}"), std::nullopt, {}, std::nullopt);
    EXPECT_EQ(t.ok("use_snippet", {{"id", *id}, {"paste", false}}), "from {date} {x} 2025");
    EXPECT_EQ(t.sim.clipboard.snapshot().text, "from {date} {x} 2025");
    EXPECT_EQ(t.events.take_names(), Names{"snippets-changed"});
    EXPECT_EQ(t.scalar("SELECT uses FROM snippets"), 1);
    EXPECT_EQ(t.scalar("SELECT used_at FROM snippets"), kNow);
    // A picture on the clipboard means no clipboard text.
    t.sim.clipboard.copy_elsewhere(std::nullopt, gradient(2, 2), {}, std::nullopt);
    EXPECT_EQ(t.ok("use_snippet", {{"id", *id}, {"paste", false}}), " {x} 2025");
    t.sim.clipboard.copy_elsewhere(std::string("untouched"), std::nullopt, {}, std::nullopt);
    EXPECT_EQ(t.error("use_snippet", {{"id", *id + 1}, {"paste", false}}), "That snippet is gone");
    EXPECT_EQ(t.sim.clipboard.snapshot().text, "untouched");
}

TEST(UseSnippet, WhileLockedTheBodyIsEmptyButTheUseCounts) {
    DispatchApp t;
    t.use_cheapest_vault_costs();
    auto id = t.with_store([](Store& s) { return save_snippet(s, std::nullopt, "Sig", "", "body", 1); });
    t.ok("vault_enable", {{"passphrase", "correct horse"}});
    t.ok("vault_lock");
    EXPECT_EQ(t.ok("use_snippet", {{"id", *id}, {"paste", false}}), "");
    EXPECT_EQ(t.sim.clipboard.snapshot().text, "");
    EXPECT_EQ(t.scalar("SELECT uses FROM snippets"), 1);
}

TEST(OpenLink, OnlyWebLinksAreOpened) {
    DispatchApp t;
    for (const char* bad : {"ftp://example.com/file", "mailto:a@b.c", "example.com", "javascript:alert(1)", "  "}) {
        EXPECT_EQ(t.error("open_link", {{"url", bad}}), "Only web links can be opened") << bad;
    }
    t.ok("open_link", {{"url", " HTTPS://Example.com/A "}});
    t.ok("open_link", {{"url", "www.example.com"}});
    t.ok("open_link", {{"url", "http://x.org/?q=a b"}});
    EXPECT_EQ(t.sim.opener.take_opened(),
              (Names{"HTTPS://Example.com/A", "https://www.example.com", "http://x.org/?q=a b"}));
}

TEST(RevealPath, ExistingPathsAreRevealedTrimmed) {
    DispatchApp t;
    auto file = t.dir.path() / "notes.txt";
    std::FILE* f = std::fopen(file.c_str(), "w");
    std::fclose(f);
    t.ok("reveal_path", {{"path", "  " + file.string() + "\n"}});
    EXPECT_EQ(t.sim.opener.take_revealed(), Names{file.string()});
    std::filesystem::remove(file);
    EXPECT_EQ(t.error("reveal_path", {{"path", file.string()}}), "That file or folder isn't there any more");
    EXPECT_TRUE(t.sim.opener.take_revealed().empty());
}

}  // namespace
}  // namespace fen
