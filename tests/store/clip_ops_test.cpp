#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "base/base64.hpp"
#include "capture/picture_capture.hpp"
#include "store/clip_delete.hpp"
#include "store/clip_fixture.hpp"
#include "store/clip_ops.hpp"
#include "store/clip_row.hpp"
#include "store/erasure.hpp"
#include "store/png.hpp"
#include "store/query.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"

namespace fen {
namespace {

using namespace fixture;

constexpr const char* kMasked = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022 (hidden)";

Picture uniform_picture(uint32_t w, uint32_t h, uint8_t shade) {
    return Picture{w, h, std::vector<uint8_t>(size_t{w} * h * 4, shade)};
}

// Width and height of the PNG inside a "data:image/png;base64," URL.
std::pair<uint32_t, uint32_t> data_url_size(const std::string& url) {
    const std::string prefix = "data:image/png;base64,";
    EXPECT_EQ(url.substr(0, prefix.size()), prefix);
    auto bytes = base64_decode(url.substr(prefix.size()));
    EXPECT_TRUE(bytes);
    auto picture = decode_png(*bytes);
    EXPECT_TRUE(picture);
    return {picture->width, picture->height};
}

std::string image_name(Store& s, int64_t id) {
    auto stmt = s.db.prepare("SELECT image FROM clips WHERE id = ?1");
    stmt->bind(1, id);
    EXPECT_TRUE(*stmt->step());
    return stmt->text(0);
}

std::vector<std::string> keys_of(const nlohmann::ordered_json& j) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    return keys;
}

TEST(ClipDetail, TextClipHasEveryRowMemberThenTextAndImage) {
    TestApp t(kNow);
    auto detail = t.with_store([](Store& s) {
        insert_clip(s, {"first line\nsecond line"});
        return clip_detail(s, 1, false);
    });
    ASSERT_TRUE(detail) << detail.error().text;
    EXPECT_EQ(keys_of(*detail),
              (std::vector<std::string>{"id", "kind", "preview", "snippet", "createdAt", "usedAt", "uses", "pinned",
                                        "folderId", "sensitive", "source", "width", "height", "bytes", "lines",
                                        "locked", "inPicture", "text", "image", "pictureText"}));
    EXPECT_EQ((*detail)["id"], 1);
    EXPECT_EQ((*detail)["preview"], "first line");
    EXPECT_TRUE((*detail)["snippet"].is_null());
    EXPECT_EQ((*detail)["text"], "first line\nsecond line");
    EXPECT_TRUE((*detail)["image"].is_null());
    EXPECT_EQ((*detail)["locked"], false);
}

TEST(ClipDetail, MissingRowOrUnreadableTableIsGone) {
    TestApp t;
    t.with_store([](Store& s) {
        insert_clip(s, {"hello"});
        auto missing = clip_detail(s, 42, true);
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().text, "That clip is gone");
        ASSERT_TRUE(s.db.exec("DROP TABLE clips"));
        auto broken = clip_detail(s, 1, true);
        ASSERT_FALSE(broken);
        EXPECT_EQ(broken.error().text, "That clip is gone");
    });
}

TEST(ClipDetail, SensitiveTextKeepsItsFullTextBehindAMaskedPreview) {
    TestApp t;
    auto detail = t.with_store([](Store& s) {
        insert_clip(s, {"AKIAIOSFODNN7EXAMPLE", true});
        return clip_detail(s, 1, false);
    });
    ASSERT_TRUE(detail);
    EXPECT_EQ((*detail)["preview"], kMasked);
    EXPECT_EQ((*detail)["sensitive"], true);
    EXPECT_EQ((*detail)["text"], "AKIAIOSFODNN7EXAMPLE");
}

TEST(ClipDetail, PictureGivesTheThumbnailOrTheFullPictureAsDataUrls) {
    TestApp t;
    ASSERT_EQ(capture_picture(*t.app, uniform_picture(400, 300, 90), std::nullopt), Outcome::Stored);
    t.with_store([&](Store& s) {
        auto thumb = clip_detail(s, 1, false);
        ASSERT_TRUE(thumb) << thumb.error().text;
        EXPECT_EQ(data_url_size((*thumb)["image"]), std::make_pair(360u, 270u));
        EXPECT_TRUE((*thumb)["text"].is_null());
        EXPECT_EQ((*thumb)["preview"], "Picture 400\u00D7300");
        EXPECT_EQ((*thumb)["width"], 400);
        auto full = clip_detail(s, 1, true);
        ASSERT_TRUE(full);
        EXPECT_EQ(data_url_size((*full)["image"]), std::make_pair(400u, 300u));

        std::filesystem::remove_all(s.images);
        auto missing = clip_detail(s, 1, false);
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().text, "The picture file is missing");
    });
}

TEST(ClipDetail, SealedPictureReadsWithTheKeyAndIsLockedWithoutIt) {
    TestApp t;
    t.with_store([](Store& s) { unlock(s, test_key(1)); });
    ASSERT_EQ(capture_picture(*t.app, uniform_picture(20, 10, 200), std::nullopt), Outcome::Stored);
    t.with_store([](Store& s) {
        auto full = clip_detail(s, 1, true);
        ASSERT_TRUE(full) << full.error().text;
        EXPECT_EQ(data_url_size((*full)["image"]), std::make_pair(20u, 10u));
        EXPECT_EQ((*full)["preview"], "Picture 20\u00D710");

        // A sealed file that no longer authenticates gives the vault's own message.
        std::string base = image_name(s, 1);
        auto sealed = s.images / (base + ".png.enc");
        ASSERT_TRUE(std::filesystem::exists(sealed));
        std::filesystem::resize_file(sealed, 10);
        auto broken = clip_detail(s, 1, true);
        ASSERT_FALSE(broken);
        EXPECT_EQ(broken.error().text, "This item couldn't be decrypted");

        s.key.clear();
        auto locked = clip_detail(s, 1, false);
        ASSERT_FALSE(locked);
        EXPECT_EQ(locked.error().text, "Unlock Fennimar to see this");
    });
}

TEST(ClipDetail, SealedTextOpensWithTheKeyAndIsLockedOtherwise) {
    TestApp t;
    t.with_store([](Store& s) {
        unlock(s, test_key(1));
        insert_clip(s, {"sealed words"});
        auto open = clip_detail(s, 1, false);
        ASSERT_TRUE(open);
        EXPECT_EQ((*open)["text"], "sealed words");
        EXPECT_EQ((*open)["preview"], "sealed words");

        // Another key (the vault's key changed) opens nothing: shown locked, not as an error.
        s.key.fill(test_key(7));
        auto other = clip_detail(s, 1, false);
        ASSERT_FALSE(other);
        EXPECT_EQ(other.error().text, "Unlock Fennimar to see this");

        s.key.clear();
        auto locked = clip_detail(s, 1, false);
        ASSERT_FALSE(locked);
        EXPECT_EQ(locked.error().text, "Unlock Fennimar to see this");
        auto listed = query_clips(s, Query{}, kNow);
        ASSERT_TRUE(listed);
        ASSERT_EQ(listed->size(), 1u);
        EXPECT_TRUE((*listed)[0].locked);
        EXPECT_EQ((*listed)[0].preview, "");
    });
}

TEST(PinClips, SetsAndClearsOnlyTheListedClips) {
    TestApp t;
    t.with_store([](Store& s) {
        for (int i = 0; i < 4; ++i) insert_clip(s, {"clip " + std::to_string(i)});
        ASSERT_TRUE(pin_clips(s, {1, 3, 99}, true));
        EXPECT_EQ(ids_where(s, "pinned = 1"), "1,3");
        ASSERT_TRUE(pin_clips(s, {}, false));
        EXPECT_EQ(ids_where(s, "pinned = 1"), "1,3");
        ASSERT_TRUE(pin_clips(s, {3, 4}, false));
        EXPECT_EQ(ids_where(s, "pinned = 1"), "1");
        EXPECT_EQ(ids_where(s, "pinned NOT IN (0, 1)"), "");
    });
}

TEST(MoveClips, FilesIntoAFolderAndTakesOutWithNull) {
    TestApp t;
    t.with_store([](Store& s) {
        int64_t work = insert_folder(s, "Work");
        for (int i = 0; i < 3; ++i) insert_clip(s, {"clip " + std::to_string(i)});
        ASSERT_TRUE(move_clips(s, {1, 2}, work));
        EXPECT_EQ(ids_where(s, "folder_id = " + std::to_string(work)), "1,2");
        ASSERT_TRUE(move_clips(s, {}, std::nullopt));
        EXPECT_EQ(ids_where(s, "folder_id IS NOT NULL"), "1,2");
        ASSERT_TRUE(move_clips(s, {2}, std::nullopt));
        EXPECT_EQ(ids_where(s, "folder_id IS NOT NULL"), "1");
    });
}

TEST(MoveClips, UnknownFolderFailsWithTheForeignKeyTextAndChangesNothing) {
    TestApp t;
    t.with_store([](Store& s) {
        insert_clip(s, {"a"});
        insert_clip(s, {"b"});
        auto r = move_clips(s, {1, 2}, 777);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text, "FOREIGN KEY constraint failed");
        EXPECT_EQ(ids_where(s, "folder_id IS NOT NULL"), "");
    });
}

TEST(ClipOperations, DatabaseErrorsPassTheDatabaseTextOn) {
    TestApp t;
    t.with_store([](Store& s) {
        ASSERT_TRUE(s.db.exec("DROP TABLE clips"));
        auto pin = pin_clips(s, {1}, true);
        ASSERT_FALSE(pin);
        EXPECT_EQ(pin.error().text, "no such table: clips");
        auto move = move_clips(s, {1}, std::nullopt);
        ASSERT_FALSE(move);
        EXPECT_EQ(move.error().text, "no such table: clips");
        auto clear = clear_history(s, true);
        ASSERT_FALSE(clear);
        EXPECT_EQ(clear.error().text, "no such table: clips");
    });
}

TEST(DeleteClips, CountsOnlyTheRowsThatExisted) {
    TestApp t;
    t.with_store([](Store& s) {
        for (int i = 0; i < 3; ++i) insert_clip(s, {"clip " + std::to_string(i)});
        EXPECT_EQ(delete_clip_rows(s, {}), 0);
        EXPECT_EQ(delete_clip_rows(s, {2, 50, 51}), 1);
        EXPECT_EQ(ids_where(s, "1"), "1,3");
    });
}

TEST(ClearHistory, KeepsPinnedAndFiledClipsUnlessEverything) {
    TestApp t;
    ASSERT_EQ(capture_picture(*t.app, uniform_picture(8, 8, 10), std::nullopt), Outcome::Stored);
    t.with_store([](Store& s) {
        int64_t folder = insert_folder(s, "Keep");
        insert_clip(s, {"loose"});
        insert_clip(s, {"pinned", false, true});
        insert_clip(s, {"filed", false, false, folder});
        insert_clip(s, {"pinned and filed", false, true, folder});
        std::string picture = image_name(s, 1);

        EXPECT_EQ(clear_history(s, false), 2);
        EXPECT_EQ(ids_where(s, "1"), "3,4,5");
        // The files go at the erasure, which starts at once: nothing can undo a clearing.
        EXPECT_TRUE(erase_everything_now(s));
        EXPECT_FALSE(std::filesystem::exists(s.images / (picture + ".png")));
        EXPECT_FALSE(std::filesystem::exists(s.images / (picture + ".thumb.png")));
        EXPECT_EQ(clear_history(s, false), 0);
    });
    ASSERT_EQ(capture_picture(*t.app, uniform_picture(8, 8, 20), std::nullopt), Outcome::Stored);
    t.with_store([](Store& s) {
        EXPECT_EQ(clear_history(s, true), 4);
        EXPECT_EQ(ids_where(s, "1"), "");
        EXPECT_TRUE(erase_everything_now(s));
        EXPECT_TRUE(std::filesystem::is_empty(s.images));
        // Folders are never touched.
        auto folders = s.db.prepare("SELECT COUNT(*) FROM folders");
        ASSERT_TRUE(*folders->step());
        EXPECT_EQ(folders->int64(0), 1);
        EXPECT_EQ(clear_history(s, true), 0);
    });
}

// The erasure removes picture files a bounded number a step, and every one of them in the end.
TEST(ClearHistory, EveryPictureFileGoesAtTheErasureHoweverMany) {
    TestApp t;
    constexpr int kPictures = 40;
    for (int i = 0; i < kPictures; ++i) {
        ASSERT_EQ(capture_picture(*t.app, uniform_picture(8, 8, static_cast<uint8_t>(i)), std::nullopt), Outcome::Stored);
    }
    t.with_store([&](Store& s) {
        ASSERT_EQ(std::distance(std::filesystem::directory_iterator(s.images), {}), 2 * kPictures);
        EXPECT_EQ(clear_history(s, true), kPictures);
        for (int steps = 0; steps < 10'000; ++steps) {
            auto step = erase_step(s, kNow);
            ASSERT_TRUE(step) << step.error().text;
            if (step->state != ErasureStep::State::More) break;
        }
        EXPECT_TRUE(std::filesystem::is_empty(s.images));
        EXPECT_TRUE(s.erasure.empty());
    });
}

// Clearing everything empties the table at once, with the triggers that keep the index and the
// statistics' counts set aside for it: afterwards they are back and work as before.
TEST(ClearHistory, EverythingLeavesTheIndexAndTheCountsWorking) {
    TestApp t;
    auto scalar = [&](Store& s, const char* sql) {
        auto stmt = s.db.prepare(sql);
        EXPECT_TRUE(stmt && stmt->step().value_or(false));
        return stmt->int64(0);
    };
    t.with_store([&](Store& s) {
        insert_clip(s, {"alpha words", false, true});
        insert_clip(s, {"beta words"});
        ASSERT_TRUE(s.db.exec("INSERT INTO picture_text(clip_id, text) VALUES (2, 'gamma')"));
        ASSERT_TRUE(s.db.exec("INSERT INTO clip_formats(clip_id, mime, data) VALUES (1, 'text/html', X'00')"));
        EXPECT_EQ(clear_history(s, true), 2);
        EXPECT_EQ(scalar(s, "SELECT count(*) FROM picture_text"), 0);
        EXPECT_EQ(scalar(s, "SELECT count(*) FROM clip_formats"), 0);
        EXPECT_EQ(scalar(s, "SELECT coalesce(sum(clips), 0) + coalesce(sum(pinned), 0) + coalesce(sum(bytes), 0) FROM clip_counts"), 0);
        EXPECT_EQ(scalar(s, "SELECT count(*) FROM clips_fts WHERE clips_fts MATCH 'words'"), 0);
        EXPECT_EQ(scalar(s, "SELECT count(*) FROM picture_text_fts WHERE picture_text_fts MATCH 'gamma'"), 0);
        EXPECT_EQ(scalar(s, "PRAGMA foreign_keys"), 1);
        EXPECT_EQ(scalar(s, "PRAGMA secure_delete"), 1);

        int64_t kept = insert_clip(s, {"delta words"});
        int64_t gone = insert_clip(s, {"epsilon words", false, true});
        EXPECT_EQ(delete_clip_rows(s, {gone}), 1);
        EXPECT_EQ(scalar(s, "SELECT sum(clips) * 10 + sum(pinned) FROM clip_counts"), 10);
        EXPECT_EQ(scalar(s, "SELECT group_concat(rowid) FROM clips_fts WHERE clips_fts MATCH 'words'"), kept);
        EXPECT_TRUE(s.db.exec("INSERT INTO clips_fts(clips_fts, rank) VALUES('integrity-check', 1)"));
    });
}

// Clearing the loose clips when fewer stay than go sets the clips that stay aside, empties the
// table at once and puts them back: they come back whole (ids, times, pins, folders, their
// pictures' texts and kept formats), indexed and counted, and the loose ones are gone from the
// index, the counts and the tables that refer to clips.
TEST(ClearHistory, LooseClipsWhenFewStayKeepTheOthersWholeIndexedAndCounted) {
    TestApp t;
    auto scalar = [&](Store& s, const std::string& sql) {
        auto stmt = s.db.prepare(sql);
        EXPECT_TRUE(stmt && stmt->step().value_or(false)) << sql;
        return stmt->int64(0);
    };
    t.with_store([&](Store& s) {
        int64_t folder = insert_folder(s, "Keep");
        int64_t pinned = insert_clip(s, {"kept pinned words", false, true, std::nullopt, kNow - 5});
        for (int i = 0; i < 6; ++i) insert_clip(s, {"loose words " + std::to_string(i), false, false, std::nullopt, kNow - 10 - i});
        int64_t filed = insert_clip(s, {"kept filed words", false, false, folder, kNow - 20});
        ASSERT_TRUE(s.db.exec(("INSERT INTO picture_text(clip_id, text) VALUES (" + std::to_string(filed) + ", 'gamma'), (3, 'delta')").c_str()));
        ASSERT_TRUE(s.db.exec(("INSERT INTO clip_formats(clip_id, mime, data) VALUES (" + std::to_string(pinned) + ", 'text/html', X'00'), (4, 'text/html', X'01')").c_str()));
        std::string before = ids_where(s, "pinned = 1 OR folder_id IS NOT NULL");
        int64_t times = scalar(s, "SELECT sum(used_at) + sum(created_at) FROM clips WHERE pinned = 1 OR folder_id IS NOT NULL");

        EXPECT_EQ(clear_history(s, false), 6);
        EXPECT_EQ(ids_where(s, "1"), before);
        EXPECT_EQ(ids_where(s, "pinned = 1"), std::to_string(pinned));
        EXPECT_EQ(ids_where(s, "folder_id = " + std::to_string(folder)), std::to_string(filed));
        EXPECT_EQ(scalar(s, "SELECT sum(used_at) + sum(created_at) FROM clips"), times);
        EXPECT_EQ(scalar(s, "SELECT group_concat(clip_id) FROM picture_text"), filed);
        EXPECT_EQ(scalar(s, "SELECT group_concat(clip_id) FROM clip_formats"), pinned);
        EXPECT_EQ(scalar(s, "SELECT count(*) FROM clips_fts WHERE clips_fts MATCH 'words'"), 2);
        EXPECT_EQ(scalar(s, "SELECT count(*) FROM clips_fts WHERE clips_fts MATCH 'loose'"), 0);
        EXPECT_EQ(scalar(s, "SELECT group_concat(rowid) FROM picture_text_fts WHERE picture_text_fts MATCH 'gamma'"), filed);
        EXPECT_EQ(scalar(s, "SELECT count(*) FROM picture_text_fts WHERE picture_text_fts MATCH 'delta'"), 0);
        EXPECT_EQ(scalar(s, "SELECT sum(clips) * 10 + sum(pinned) FROM clip_counts"), 21);
        EXPECT_EQ(scalar(s, "PRAGMA foreign_keys"), 1);
        // Pages let go of from now on are zeroed as they fall free again.
        EXPECT_EQ(scalar(s, "PRAGMA secure_delete"), 1);
        EXPECT_TRUE(s.db.exec("INSERT INTO clips_fts(clips_fts, rank) VALUES('integrity-check', 1)"));
        EXPECT_TRUE(s.db.exec("INSERT INTO picture_text_fts(picture_text_fts, rank) VALUES('integrity-check', 1)"));

        // The triggers are back: a new clip is indexed and counted, a deleted one taken out.
        int64_t added = insert_clip(s, {"added words"});
        EXPECT_EQ(delete_clip_rows(s, {filed}), 1);
        EXPECT_EQ(scalar(s, "SELECT group_concat(rowid) FROM clips_fts WHERE clips_fts MATCH 'words' AND rowid != " +
                                std::to_string(pinned)), added);
        EXPECT_EQ(scalar(s, "SELECT sum(clips) * 10 + sum(pinned) FROM clip_counts"), 21);
        EXPECT_TRUE(s.db.exec("INSERT INTO clips_fts(clips_fts, rank) VALUES('integrity-check', 1)"));
    });
}

// The kept clips go back in a transaction of their own. When it fails (here the commit is
// refused), they stay set aside in the database, and the next open puts them back whole.
TEST(ClearHistory, LooseClipsKeptAsideByAFailureComeBackAtTheNextOpen) {
    TempDir tmp;
    int64_t pinned = 0;
    auto scalar = [&](Store& s, const std::string& sql) {
        auto stmt = s.db.prepare(sql);
        EXPECT_TRUE(stmt && stmt->step().value_or(false)) << sql;
        return stmt->int64(0);
    };
    {
        auto store = open_store(tmp.path());
        ASSERT_TRUE(store) << store.error().text;
        Store& s = **store;
        pinned = insert_clip(s, {"kept pinned words", false, true});
        for (int i = 0; i < 4; ++i) insert_clip(s, {"loose words " + std::to_string(i)});
        int commits = 0;
        sqlite3_commit_hook(
            s.db.handle(), [](void* n) { return ++*static_cast<int*>(n) == 2 ? 1 : 0; }, &commits);
        EXPECT_FALSE(clear_history(s, false));
        sqlite3_commit_hook(s.db.handle(), nullptr, nullptr);
        ASSERT_EQ(commits, 2);
        EXPECT_EQ(scalar(s, "PRAGMA foreign_keys"), 1);
    }
    auto store = open_store(tmp.path());
    ASSERT_TRUE(store) << store.error().text;
    Store& s = **store;
    EXPECT_EQ(ids_where(s, "1"), std::to_string(pinned));
    EXPECT_EQ(ids_where(s, "pinned = 1"), std::to_string(pinned));
    EXPECT_EQ(scalar(s, "SELECT group_concat(rowid) FROM clips_fts WHERE clips_fts MATCH 'words'"), pinned);
    EXPECT_EQ(scalar(s, "SELECT sum(clips) * 10 + sum(pinned) FROM clip_counts"), 11);
    EXPECT_TRUE(s.db.exec("INSERT INTO clips_fts(clips_fts, rank) VALUES('integrity-check', 1)"));
    // Nothing is put back twice.
    EXPECT_EQ(clear_history(s, false), 0);
    EXPECT_EQ(ids_where(s, "1"), std::to_string(pinned));
}

}  // namespace
}  // namespace fen

namespace fen {
namespace {

using namespace fixture;

TEST(ClipHead, GivesTheFirstTwentyLinesOrTwoKilobytesOfTheTextOnly) {
    std::string thirty;
    for (int i = 1; i <= 30; ++i) thirty += "line " + std::to_string(i) + "\n";
    std::string twenty = thirty.substr(0, thirty.find("line 21") - 1);
    std::string accents;
    for (int i = 0; i < 1500; ++i) accents += "\u00e9";  // two bytes each
    const struct {
        const char* name;
        NewClip clip;
        std::optional<std::string> head;
    } cases[] = {
        {"a short text whole", {"def f():\n    return 1\n"}, "def f():\n    return 1\n"},
        {"thirty lines cut to twenty", {thirty}, twenty},
        {"a long line cut at 2,048 bytes", {std::string(5000, 'a')}, std::string(2048, 'a')},
        {"no character split", {"x" + accents}, "x" + accents.substr(0, 2046)},
        {"a secret shows nothing", {"ghp_secret\nmore", true}, std::nullopt},
        {"a picture has no text", {"Picture 4\u00d74", false, false, std::nullopt, kNow, "image"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp t;
        t.with_store([&](Store& s) {
            int64_t id = insert_clip(s, c.clip);
            auto head = clip_head(s, id);
            ASSERT_TRUE(head) << head.error().text;
            EXPECT_EQ(*head, c.head);
            EXPECT_EQ(clip_head(s, id + 1).error().text, kClipGone);
        });
    }
}

}  // namespace
}  // namespace fen
