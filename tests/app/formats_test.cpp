// Formats kept beside a clip's text: captured, refreshed, sealed, erased, given back, and the
// clipboard given back when its owner quits.
#include <gtest/gtest.h>

#include "app/watcher.hpp"
#include "base/clip_format.hpp"
#include "capture/capture.hpp"
#include "store/clip_formats.hpp"
#include "support/dispatch_app.hpp"

namespace fen {
namespace {

using json = nlohmann::json;
using Names = std::vector<std::string>;
using Formats = std::vector<ClipFormat>;
constexpr int64_t kNow = 1'765'000'000'000;

const std::string kHtml = "<meta charset=\"utf-8\"><b>Bold</b> and <table><tr><td>1</td></tr></table>";
const std::string kRtf = "{\\rtf1\\ansi {\\b Bold} and 1}";
const std::string kGnome = "copy\nfile:///home/ann/Report%202026.pdf\nfile:///home/ann/notes.txt";
const std::string kUris = "file:///home/ann/Report%202026.pdf\r\nfile:///home/ann/notes.txt\r\n";

struct FormatsTest : ::testing::Test {
    DispatchApp t{kNow};
    Watcher watcher{*t.app};

    void copy(std::optional<std::string> text, Formats kept, std::vector<std::string> names = {}) {
        t.sim.clipboard.copy_elsewhere(std::move(text), std::nullopt, std::move(names), std::string("chromium"),
                                       std::move(kept));
    }
    void set(std::function<void(Settings&)> change) {
        auto g = t.app->settings.lock();
        change(**g);
    }
    Formats stored(int64_t id) {
        return t.with_store([&](Store& s) { return *read_clip_formats(s, id); });
    }
    std::string kind(int64_t id) {
        return t.with_store([&](Store& s) {
            auto stmt = s.db.prepare("SELECT kind FROM clips WHERE id = ?1");
            stmt->bind(1, id);
            EXPECT_TRUE(*stmt->step());
            return stmt->text(0);
        });
    }
};

Names with_plain_names(Names extra) {
    Names names(plain_text_formats().begin(), plain_text_formats().end());
    names.insert(names.end(), extra.begin(), extra.end());
    return names;
}

TEST_F(FormatsTest, FormattedTextGoesBackWithEveryFormatUnderEveryNameAndIsNotRecordedAgain) {
    copy("Bold and 1", {{"text/html", kHtml}, {"text/rtf", kRtf}});
    ASSERT_EQ(watcher.poll(), Outcome::Stored);
    EXPECT_EQ(kind(1), "text");
    EXPECT_EQ(stored(1), (Formats{{"text/html", kHtml}, {"text/rtf", kRtf}}));

    copy("other", {});
    ASSERT_EQ(watcher.poll(), Outcome::Stored);
    t.ok("copy_clip", {{"id", 1}, {"paste", false}});
    auto snap = t.sim.clipboard.snapshot();
    EXPECT_EQ(snap.text, "Bold and 1");
    EXPECT_EQ(snap.formats, with_plain_names({"text/html", "text/rtf"}));
    EXPECT_EQ(snap.kept, (Formats{{"text/html", kHtml}, {"text/rtf", kRtf}}));
    EXPECT_EQ(watcher.poll(), std::nullopt);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 2);

    // Plain text alone: asked for once, or always by the setting.
    t.ok("copy_clip", {{"id", 1}, {"paste", false}, {"plain", true}});
    EXPECT_EQ(t.sim.clipboard.snapshot().formats, with_plain_names({}));
    EXPECT_EQ(watcher.poll(), std::nullopt);
    set([](Settings& s) { s.pastePlainText = true; });
    t.ok("copy_clip", {{"id", 1}, {"paste", false}});
    EXPECT_TRUE(t.sim.clipboard.snapshot().kept.empty());
    EXPECT_EQ(watcher.poll(), std::nullopt);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 2);
}

TEST_F(FormatsTest, TheSameTextWithOtherFormattingRefreshesTheClipWithTheNewestFormats) {
    copy("Bold", {{"text/html", "<b>Bold</b>"}});
    ASSERT_EQ(watcher.poll(), Outcome::Stored);
    copy("Bold", {{"text/html", "<i>Bold</i>"}, {"text/rtf", kRtf}});
    EXPECT_EQ(watcher.poll(), Outcome::Refreshed);
    EXPECT_EQ(stored(1), (Formats{{"text/html", "<i>Bold</i>"}, {"text/rtf", kRtf}}));
    copy("Bold", {});
    EXPECT_EQ(watcher.poll(), Outcome::Refreshed);
    EXPECT_TRUE(stored(1).empty());
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 1);

    // A format above the texts' limit is not kept; the text is.
    copy("Large", {{"text/html", std::string(kMaxTextBytes + 1, 'x')}, {"text/rtf", kRtf}});
    ASSERT_EQ(watcher.poll(), Outcome::Stored);
    EXPECT_EQ(stored(2), (Formats{{"text/rtf", kRtf}}));
}

TEST_F(FormatsTest, CopiedFilesAreAFilesClipFoundByNameAndGivenBackInBothForms) {
    copy("/home/ann/Report 2026.pdf\n/home/ann/notes.txt", {{"x-special/gnome-copied-files", kGnome}, {"text/uri-list", kUris}});
    ASSERT_EQ(watcher.poll(), Outcome::Stored);
    auto rows = t.ok("list_clips", {{"query", {{"text", "notes"}}}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["kind"], "files");
    EXPECT_EQ(rows[0]["preview"], "Report 2026.pdf, notes.txt");
    EXPECT_EQ(rows[0]["lines"], 2);

    copy("elsewhere", {});
    ASSERT_EQ(watcher.poll(), Outcome::Stored);
    // Plain or not, a list of files stays one.
    t.ok("copy_clip", {{"id", 1}, {"paste", false}, {"plain", true}});
    auto snap = t.sim.clipboard.snapshot();
    EXPECT_EQ(snap.text, "/home/ann/Report 2026.pdf\n/home/ann/notes.txt");
    EXPECT_EQ(find_format(snap.kept, kGnomeFilesFormat)->bytes, kGnome);
    EXPECT_EQ(find_format(snap.kept, kUriListFormat)->bytes, kUris);
    EXPECT_EQ(watcher.poll(), std::nullopt);

    // A file manager that offers only the URI list (and no text) still gives a files clip, and
    // gets the GNOME form made for it.
    copy(std::nullopt, {{"text/uri-list", "file:///tmp/only%20one\r\n"}});
    ASSERT_EQ(watcher.poll(), Outcome::Stored);
    EXPECT_EQ(kind(3), "files");
    t.ok("copy_clip", {{"id", 3}, {"paste", false}});
    EXPECT_EQ(find_format(t.sim.clipboard.snapshot().kept, kGnomeFilesFormat)->bytes, "copy\nfile:///tmp/only%20one");

    // The same paths copied as text later are that text again.
    copy("/tmp/only one", {});
    EXPECT_EQ(watcher.poll(), Outcome::Refreshed);
    EXPECT_NE(kind(3), "files");
}

TEST_F(FormatsTest, FormatsAreSealedWithTheVaultAndGoWithTheirClip) {
    t.use_cheapest_vault_costs();
    copy("Bold", {{"text/html", kHtml}});
    ASSERT_EQ(watcher.poll(), Outcome::Stored);
    t.ok("vault_enable", {{"passphrase", "correct horse"}});
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clip_formats WHERE data IS NULL AND cipher IS NOT NULL"), 1);
    copy("Italic", {{"text/html", "<i>Italic</i>"}});
    ASSERT_EQ(watcher.poll(), Outcome::Stored);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clip_formats WHERE data IS NOT NULL"), 0);
    EXPECT_EQ(stored(2), (Formats{{"text/html", "<i>Italic</i>"}}));
    t.ok("copy_clip", {{"id", 1}, {"paste", false}});
    EXPECT_EQ(t.sim.clipboard.snapshot().kept, (Formats{{"text/html", kHtml}}));

    t.ok("vault_lock");
    EXPECT_TRUE(stored(1).empty());
    t.ok("vault_disable", {{"passphrase", "correct horse"}});
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clip_formats WHERE cipher IS NULL"), 2);
    EXPECT_EQ(stored(1), (Formats{{"text/html", kHtml}}));

    t.ok("delete_clips", {{"ids", {1}}});
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clip_formats WHERE clip_id = 1"), 0);
    t.ok("clear_history", {{"everything", true}});
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clip_formats"), 0);
}

TEST_F(FormatsTest, WhenItsOwnerQuitsTheClipboardGetsTheNewestClipBackWithoutARecord) {
    copy("Bold", {{"text/html", kHtml}});
    ASSERT_EQ(watcher.poll(), Outcome::Stored);
    t.sim.clipboard.owner_quits(OwnerLeft::Vanished);
    EXPECT_EQ(watcher.poll(), std::nullopt);
    auto snap = t.sim.clipboard.snapshot();
    EXPECT_EQ(snap.text, "Bold");
    EXPECT_EQ(snap.kept, (Formats{{"text/html", kHtml}}));
    EXPECT_EQ(watcher.poll(), std::nullopt);
    EXPECT_EQ(t.scalar("SELECT uses FROM clips WHERE id = 1"), 0);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 1);

    // A program that asks before it quits is told its content is kept.
    copy("Asked", {});
    ASSERT_EQ(watcher.poll(), Outcome::Stored);
    t.sim.clipboard.owner_quits(OwnerLeft::AsksToSave);
    watcher.poll();
    EXPECT_EQ(t.sim.clipboard.save_answer(), true);
    EXPECT_EQ(t.sim.clipboard.snapshot().source, "fennimar");
}

TEST_F(FormatsTest, TheClipboardIsNotKeptForWhatTheHistoryLeftOutOrWhenTurnedOff) {
    copy("Bold", {});
    ASSERT_EQ(watcher.poll(), Outcome::Stored);
    // A secret kept out: what comes back would not be what went.
    copy("-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA\n-----END RSA PRIVATE KEY-----", {});
    ASSERT_EQ(watcher.poll(), Outcome::Skipped);
    t.sim.clipboard.owner_quits(OwnerLeft::AsksToSave);
    watcher.poll();
    EXPECT_EQ(t.sim.clipboard.save_answer(), false);
    t.sim.clipboard.owner_quits(OwnerLeft::Vanished);
    watcher.poll();
    EXPECT_EQ(t.sim.clipboard.snapshot().text, std::nullopt);

    copy("Kept?", {});
    ASSERT_EQ(watcher.poll(), Outcome::Stored);
    set([](Settings& s) { s.keepClipboard = false; });
    t.sim.clipboard.owner_quits(OwnerLeft::Vanished);
    watcher.poll();
    EXPECT_EQ(t.sim.clipboard.snapshot().text, std::nullopt);
}

TEST_F(FormatsTest, AnImportWhileTheVaultIsUnlockedSealsWhatItAddsAndWhileLockedAddsNothing) {
    const std::string file = R"({"app": "Fennimar", "version": 2, "folders": [], "snippets": [], "clips": [
      {"createdAt": 5, "folderId": null, "kind": "text", "pinned": false, "source": null, "text": "imported",
       "usedAt": 6, "uses": 0, "formats": [{"mime": "text/html", "data": "PGI+aW1wb3J0ZWQ8L2I+"}]}]})";
    t.use_cheapest_vault_costs();
    t.ok("vault_enable", {{"passphrase", "correct horse"}});
    t.ok("vault_lock");
    EXPECT_EQ(t.error("import_history", {{"text", file}}), "Unlock Fennimar first");
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 0);
    t.ok("vault_unlock", {{"passphrase", "correct horse"}});
    t.events.take();
    EXPECT_EQ(t.ok("import_history", {{"text", file}})["added"], 1);
    EXPECT_EQ(t.events.take_names(), (Names{"clips-changed", "snippets-changed"}));
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips WHERE text IS NULL AND cipher IS NOT NULL AND hash LIKE 'v:%'"), 1);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clip_formats WHERE data IS NULL AND cipher IS NOT NULL"), 1);
    EXPECT_EQ(stored(1), (Formats{{"text/html", "<b>imported</b>"}}));
    // The same content captured later is the imported clip.
    copy("imported", {});
    EXPECT_EQ(watcher.poll(), Outcome::Refreshed);
}

}  // namespace
}  // namespace fen
