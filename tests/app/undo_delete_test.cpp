// A deletion can be undone for five seconds: the clips come back as they were, pictures and
// their files included, and the erasure of what they left waits for the undo time to pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "capture/capture.hpp"
#include "store/clip_undo.hpp"
#include "store/erasure.hpp"
#include "support/dispatch_app.hpp"

namespace fen {
namespace {

using json = nlohmann::json;

constexpr const char* kClipColumns =
    "SELECT quote(id) || quote(kind) || quote(text) || quote(preview) || quote(cipher) || quote(image) || quote(width) || "
    "quote(height) || quote(bytes) || quote(lines) || quote(hash) || quote(created_at) || quote(used_at) || quote(uses) || "
    "quote(pinned) || quote(folder_id) || quote(sensitive) || quote(source) FROM clips ORDER BY id";

struct UndoApp : DispatchApp {
    void copy(const std::string& text) {
        ASSERT_EQ(capture_text(*app, text, "editor"), Outcome::Stored);
        clock.fix(clock.now_ms() + 1000);
    }
    void copy_picture(uint8_t shade) {
        Picture picture{16, 12, std::vector<uint8_t>(16 * 12 * 4, shade)};
        ASSERT_EQ(capture(*app, CaptureEvent{picture, "paint"}), Outcome::Stored);
        clock.fix(clock.now_ms() + 1000);
    }
    // Every column of every clip and of the pictures' texts, as the database holds them.
    std::string rows() {
        return with_store([](Store& s) {
            std::string out;
            for (const char* sql : {kClipColumns, "SELECT quote(clip_id) || quote(text) FROM picture_text ORDER BY clip_id",
                                    "SELECT quote(clip_id) || quote(mime) || quote(data) FROM clip_formats ORDER BY clip_id, mime"}) {
                auto stmt = s.db.prepare(sql);
                while (stmt->step().value_or(false)) out += stmt->text(0) + "\n";
            }
            return out;
        });
    }
    size_t picture_files() {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(data_dir() / "images")) n += e.is_regular_file();
        return n;
    }
    void run_erasure() {
        with_store([](Store& s) { EXPECT_TRUE(erase_everything_now(s)); });
    }
};

TEST(UndoDelete, BringsTheClipsBackAsTheyWereWithTheirPinsFoldersTimesPicturesAndFormats) {
    UndoApp t;
    t.copy("meeting notes for friday");
    t.copy_picture(90);
    t.copy("a loose clip that stays");
    t.ok("save_folder", {{"id", nullptr}, {"name", "Work"}, {"color", "#3b82f6"}});
    const int64_t folder = 1;
    t.ok("pin_clips", {{"ids", {1}}, {"pinned", true}});
    t.ok("move_clips", {{"ids", {1, 2}}, {"folder", folder}});
    t.with_store([](Store& s) {
        ASSERT_TRUE(s.db.exec("INSERT INTO picture_text(clip_id, text) VALUES (2, 'words in it')"));
        ASSERT_TRUE(s.db.exec("INSERT INTO clip_formats(clip_id, mime, data) VALUES (1, 'text/html', X'3C623E6D3C2F623E')"));
    });
    const std::string before = t.rows();
    ASSERT_EQ(t.picture_files(), 2u);

    EXPECT_EQ(t.ok("delete_clips", {{"ids", {1, 2}}}), 2);
    EXPECT_EQ(t.ok("list_clips", {{"query", json::object()}}).size(), 1u);
    t.events.take();
    t.clock.fix(t.clock.now_ms() + kUndoMs - 1);
    EXPECT_EQ(t.ok("undo_delete"), 2);
    EXPECT_EQ(t.events.take_names(), std::vector<std::string>{"clips-changed"});
    EXPECT_EQ(t.rows(), before);
    EXPECT_EQ(t.ok("list_clips", {{"query", {{"text", "fri"}}}}).size(), 1u);
    EXPECT_EQ(t.error("undo_delete"), kNothingToUndo);

    // The erasure that was waiting leaves the pictures that came back alone.
    t.clock.fix(t.clock.now_ms() + kUndoMs);
    t.run_erasure();
    EXPECT_EQ(t.picture_files(), 2u);
    EXPECT_NE(t.ok("clip_detail", {{"id", 2}, {"full", true}})["image"], nullptr);
}

TEST(UndoDelete, EdgeCases) {
    struct Case {
        const char* name;
        // After the deletion of clip 1 ("the deleted text"), before the undo.
        void (*meanwhile)(UndoApp&);
        const char* error;  // or the ids and texts listed afterwards
        const char* listed;
    };
    const Case cases[] = {
        {"the undo time is over", [](UndoApp& t) { t.clock.fix(t.clock.now_ms() + kUndoMs); }, kNothingToUndo, ""},
        {"the erasure ran (the program ended and started again)",
         [](UndoApp& t) { t.with_store([](Store& s) { forget_deleted(s); }); }, kNothingToUndo, ""},
        {"the same text copied again stays the one copied",
         [](UndoApp& t) { t.copy("the deleted text"); }, nullptr, "3:the deleted text,2:another text"},
        {"a new clip took the deleted id: the clip comes back under a new one",
         [](UndoApp& t) {
             t.with_store([](Store& s) { ASSERT_TRUE(s.db.exec("DELETE FROM clips WHERE id = 2")); });
             t.copy("a newer text");
         },
         nullptr, "1:a newer text,2:the deleted text"},
        {"its folder deleted meanwhile: it comes back loose",
         [](UndoApp& t) { t.ok("delete_folder", {{"id", 1}}); }, nullptr, "2:another text,1:the deleted text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UndoApp t;
        t.copy("the deleted text");
        t.copy("another text");
        t.ok("save_folder", {{"id", nullptr}, {"name", "Work"}, {"color", "#3b82f6"}});
        t.ok("move_clips", {{"ids", {1}}, {"folder", 1}});
        ASSERT_EQ(t.ok("delete_clips", {{"ids", {1}}}), 1);
        c.meanwhile(t);
        if (c.error) {
            EXPECT_EQ(t.error("undo_delete"), c.error);
            continue;
        }
        t.ok("undo_delete");
        std::string listed;
        for (const auto& row : t.ok("list_clips", {{"query", json::object()}})) {
            if (!listed.empty()) listed += ",";
            listed += std::to_string(row["id"].get<int64_t>()) + ":" + row["preview"].get<std::string>();
        }
        EXPECT_EQ(listed, c.listed);
        if (std::string(c.name).starts_with("its folder")) {
            EXPECT_EQ(t.scalar("SELECT count(*) FROM clips WHERE folder_id IS NULL"), 2);
        }
    }
}

// Each window offers the undo of its own deletion, naming its clips: a newer deletion made in
// the other window meanwhile is not the one its button brings back.
TEST(UndoDelete, OfNamedClipsOnlyWhenTheyWereTheLastDeletion) {
    struct Case {
        const char* name;
        std::vector<std::vector<int64_t>> deletions;  // in turn, the last one kept for the undo
        json of;
        int64_t restored;  // 0: nothing to undo
    };
    const Case cases[] = {
        {"its own deletion", {{1}}, {1}, 1},
        {"the same ids in another order, one twice", {{3, 1}}, {1, 3, 3}, 2},
        {"a newer deletion replaced it", {{1}, {2}}, {1}, 0},
        {"more clips than were deleted", {{1}}, {1, 2}, 0},
        {"fewer clips than were deleted", {{1, 2}}, {1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UndoApp t;
        for (const char* text : {"one", "two", "three"}) t.copy(text);
        for (const auto& ids : c.deletions) ASSERT_EQ(t.ok("delete_clips", {{"ids", ids}}), static_cast<int64_t>(ids.size()));
        const size_t left = t.ok("list_clips", {{"query", json::object()}}).size();
        if (c.restored == 0) {
            EXPECT_EQ(t.error("undo_delete", {{"ids", c.of}}), kNothingToUndo);
            EXPECT_EQ(t.ok("list_clips", {{"query", json::object()}}).size(), left);
            // The last deletion can still be undone by its own ids.
            EXPECT_EQ(t.ok("undo_delete", {{"ids", c.deletions.back()}}), static_cast<int64_t>(c.deletions.back().size()));
        } else {
            EXPECT_EQ(t.ok("undo_delete", {{"ids", c.of}}), c.restored);
            EXPECT_EQ(t.ok("list_clips", {{"query", json::object()}}).size(), left + c.restored);
        }
    }
    UndoApp t;
    t.copy("one");
    ASSERT_EQ(t.ok("delete_clips", {{"ids", {1}}}), 1);
    EXPECT_FALSE(t.error("undo_delete", {{"ids", "1"}}).empty());
    EXPECT_EQ(t.ok("undo_delete", {{"ids", {1}}}), 1);
}

}  // namespace
}  // namespace fen
