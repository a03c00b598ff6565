#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "app/picture_text_queue.hpp"
#include "capture/picture_capture.hpp"
#include "store/picture_files.hpp"
#include "store/picture_text.hpp"
#include "store/query.hpp"
#include "support/dispatch_app.hpp"
#include "support/temp_dir.hpp"
#include "vault_lifecycle/lifecycle.hpp"

namespace fen {
namespace {

using namespace std::chrono_literals;

// Recognises a picture by its width, which each test picture has of its own; `during` runs in
// the middle of a recognition, as another thread's work would.
struct FakeRecogniser : Recogniser {
    std::map<uint32_t, std::string> texts;
    std::function<void()> during;
    bool unavailable = false;
    std::vector<uint32_t> read;
    std::vector<std::string> languages;

    Result<std::string> recognise(const Picture& picture, const std::vector<std::string>& langs) override {
        if (unavailable) return fail("no library");
        read.push_back(picture.width);
        languages = langs;
        if (during) during();
        auto it = texts.find(picture.width);
        return it == texts.end() ? std::string() : it->second;
    }
};

Picture picture_of_width(uint32_t width) {
    Picture p{width, 2, {}};
    p.rgba.assign(size_t{width} * 2 * 4, 200);
    return p;
}

struct QueueTest : ::testing::Test {
    DispatchApp t;
    FakeRecogniser recogniser;
    TempDir packs;

    void SetUp() override {
        t.with_store([](Store& s) {
            s.m_cost = 8;
            s.t_cost = 1;
        });
        for (const char* name : {"eng.traineddata", "deu.traineddata", "osd.traineddata"}) {
            std::ofstream(packs.path() / name) << "model";
        }
    }

    int64_t capture(uint32_t width, std::string words) {
        recogniser.texts[width] = std::move(words);
        EXPECT_EQ(capture_picture(*t.app, picture_of_width(width), std::nullopt), Outcome::Stored);
        return t.scalar("SELECT MAX(id) FROM clips");
    }

    RecognitionStep step() { return recognise_next_picture(*t.app, recogniser, packs.path()); }

    std::vector<int64_t> found(const std::string& text) {
        Query q;
        q.text = text;
        auto rows = t.with_store([&](Store& s) { return query_clips(s, q, t.clock.now_ms()); });
        EXPECT_TRUE(rows) << rows.error().text;
        std::vector<int64_t> ids;
        for (const auto& r : *rows) ids.push_back(r.id);
        return ids;
    }

    int64_t texts() { return t.scalar("SELECT COUNT(*) FROM picture_text"); }

    // "clips-changed" events sent since the last look.
    long changes() {
        auto names = t.events.take_names();
        return std::count(names.begin(), names.end(), "clips-changed");
    }
};

TEST_F(QueueTest, ThePictureIsFoundByAWordInItOnceRead) {
    int64_t id = capture(3, "Meeting at noon");
    EXPECT_TRUE(found("noon").empty());
    changes();
    EXPECT_EQ(step(), RecognitionStep::Read);
    EXPECT_EQ(found("noon"), std::vector<int64_t>{id});
    EXPECT_EQ(changes(), 1);
    auto detail = t.ok("clip_detail", {{"id", id}, {"full", false}});
    EXPECT_EQ(detail["pictureText"], "Meeting at noon");
    EXPECT_EQ(step(), RecognitionStep::Idle);
}

TEST_F(QueueTest, TheNewestPictureIsReadFirstAndEachOnlyOnce) {
    capture(3, "first");
    capture(4, "second");
    capture(5, "");
    changes();
    while (step() == RecognitionStep::Read) {
    }
    EXPECT_EQ(recogniser.read, (std::vector<uint32_t>{5, 4, 3}));
    // The picture without words has its empty text, so it is not read again.
    EXPECT_EQ(texts(), 3);
    EXPECT_EQ(changes(), 2);
}

TEST_F(QueueTest, OnlyInstalledLanguagesAreAskedFor) {
    capture(3, "words");
    t.ok("save_settings", {{"settings", {{"textLanguages", {"fra", "deu", "eng"}}}}});
    EXPECT_EQ(step(), RecognitionStep::Read);
    EXPECT_EQ(recogniser.languages, (std::vector<std::string>{"deu", "eng"}));
}

TEST_F(QueueTest, WithNoRecogniserOrLanguageThePictureWaits) {
    capture(3, "words");
    recogniser.unavailable = true;
    EXPECT_EQ(step(), RecognitionStep::Unavailable);
    recogniser.unavailable = false;
    t.ok("save_settings", {{"settings", {{"textLanguages", {"fra"}}}}});
    EXPECT_EQ(step(), RecognitionStep::Unavailable);
    EXPECT_EQ(texts(), 0);
}

TEST_F(QueueTest, APictureFileThatDoesNotDecodeGetsAnEmptyText) {
    int64_t id = capture(3, "never seen");
    auto base = t.with_store([&](Store& s) {
        auto stmt = s.db.prepare("SELECT image FROM clips WHERE id = ?1");
        stmt->bind(1, id);
        (void)stmt->step();
        return (s.images / picture_file_name(stmt->text(0), PictureSize::Full)).string();
    });
    std::ofstream(base, std::ios::trunc) << "not a png";
    EXPECT_EQ(step(), RecognitionStep::Read);
    EXPECT_TRUE(recogniser.read.empty());
    EXPECT_EQ(texts(), 1);
    EXPECT_TRUE(found("never").empty());
}

// What happens elsewhere while a picture is being read; the store lock is free meanwhile
// (each of these takes it), and the text is then not stored.
TEST_F(QueueTest, ChangesDuringARecognitionAreHonouredWhenItEnds) {
    struct Case {
        const char* name;
        std::function<void(DispatchApp&)> change;
    };
    const Case cases[] = {
        {"switched off", [](DispatchApp& t) { t.ok("save_settings", {{"settings", {{"findTextInPictures", false}}}}); }},
        {"clip deleted", [](DispatchApp& t) { t.ok("delete_clips", {{"ids", {t.scalar("SELECT MAX(id) FROM clips")}}}); }},
        {"vault locked",
         [](DispatchApp& t) {
             t.ok("vault_enable", {{"passphrase", "correct horse"}});
             t.ok("vault_lock");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DispatchApp fresh;
        fresh.with_store([](Store& s) {
            s.m_cost = 8;
            s.t_cost = 1;
        });
        FakeRecogniser r;
        r.texts[3] = "secret plans";
        r.during = [&] { c.change(fresh); };
        ASSERT_EQ(capture_picture(*fresh.app, picture_of_width(3), std::nullopt), Outcome::Stored);
        EXPECT_EQ(recognise_next_picture(*fresh.app, r, packs.path()), RecognitionStep::Read);
        EXPECT_EQ(fresh.scalar("SELECT COUNT(*) FROM picture_text"), 0);
    }
}

TEST_F(QueueTest, SwitchingOffRemovesEveryTextAndStopsReading) {
    capture(3, "alpha");
    capture(4, "beta");
    while (step() == RecognitionStep::Read) {
    }
    ASSERT_EQ(texts(), 2);
    auto info = t.ok("save_settings", {{"settings", {{"findTextInPictures", false}}}});
    EXPECT_EQ(info["settings"]["findTextInPictures"], false);
    EXPECT_EQ(texts(), 0);
    EXPECT_TRUE(found("alpha").empty());
    capture(5, "gamma");
    EXPECT_EQ(step(), RecognitionStep::Idle);
    // On again: every picture is read again.
    t.ok("save_settings", {{"settings", {{"findTextInPictures", true}}}});
    while (step() == RecognitionStep::Read) {
    }
    EXPECT_EQ(texts(), 3);
}

TEST_F(QueueTest, WhileTheVaultIsLockedNothingIsReadAndAfterUnlockingTheTextIsSealed) {
    t.ok("vault_enable", {{"passphrase", "correct horse"}});
    int64_t id = capture(3, "sealed words");
    t.ok("vault_lock");
    EXPECT_EQ(step(), RecognitionStep::Idle);
    t.ok("vault_unlock", {{"passphrase", "correct horse"}});
    EXPECT_EQ(step(), RecognitionStep::Read);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM picture_text WHERE text IS NULL AND cipher IS NOT NULL"), 1);
    EXPECT_EQ(found("sealed"), std::vector<int64_t>{id});
}

TEST_F(QueueTest, CopyingThePictureTextMakesANewClipOfItsKind) {
    int64_t id = capture(3, "https://example.com/report");
    ASSERT_EQ(step(), RecognitionStep::Read);
    t.ok("copy_picture_text", {{"id", id}});
    EXPECT_EQ(t.sim.clipboard.snapshot().text, "https://example.com/report");
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips WHERE kind = 'link'"), 1);
    int64_t empty = capture(4, "");
    ASSERT_EQ(step(), RecognitionStep::Read);
    EXPECT_EQ(t.error("copy_picture_text", {{"id", empty}}), "There's no text in this picture");
}

TEST_F(QueueTest, TheThreadReadsANewPictureWhenNotified) {
    PictureTextQueue queue(*t.app, recogniser, packs.path(), RecognitionOptions{0ms, 60000ms, RecognitionPriority::Normal});
    int64_t id = capture(3, "harbour lights");
    t.app->picture_work.notify();
    auto until = std::chrono::steady_clock::now() + 20s;
    while (found("harbour").empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(found("harbour"), std::vector<int64_t>{id});
}

}  // namespace
}  // namespace fen
