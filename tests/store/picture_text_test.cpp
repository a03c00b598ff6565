/*
 * Drives a store through writing, searching, deleting, sealing and exporting the text recognised
 * in pictures, and checks both the answers and the rows left in the database. The fixture opens a
 * store in a temporary directory, and its helpers insert a picture clip, attach words to it and
 * query at the fixed time kNow. Raw SQL counts on picture_text and its full-text index stand
 * beside the searches, because an empty search alone cannot tell a removed text from a hidden one.
 * The vault test depends on its order of calls: enable, search, lock, disable.
 */
#include <gtest/gtest.h>

#include "store/clip_delete.hpp"
#include "store/clip_ops.hpp"
#include "store/erasure.hpp"
#include "store/export.hpp"
#include "store/picture_text.hpp"
#include "store/query.hpp"
#include "store/clip_fixture.hpp"
#include "support/temp_dir.hpp"
#include "vault_lifecycle/lifecycle.hpp"

namespace fen {
namespace {

using fixture::insert_clip;
using fixture::kNow;
using fixture::NewClip;

// gtest builds a new fixture for each test. Members are destroyed in reverse order, so store must
// stay declared after tmp: the database is then let go before its directory is.
struct PictureTextTest : ::testing::Test {
    TempDir tmp;
    std::unique_ptr<Store> store;

    void SetUp() override {
        auto opened = open_store(tmp.path());
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with a null
        // store.
        ASSERT_TRUE(opened) << opened.error().text;
        store = std::move(*opened);
        // Cheap key derivation for the vault commands.
        store->m_cost = 8;
        store->t_cost = 1;
    }

    // The clip's own text is the title "Picture 10×10", so the given words can be found only
    // through the recognised text. EXPECT is used because gtest's ASSERT macros need a function
    // returning void.
    int64_t picture(int64_t used_at, std::string_view words, bool pinned = false) {
        int64_t id = insert_clip(*store, NewClip{.text = "Picture 10×10", .pinned = pinned, .used_at = used_at,
                                                 .kind = "image"});
        EXPECT_TRUE(write_picture_text(*store, id, words));
        return id;
    }

    // A failed query is reported through EXPECT and then read as no rows, so a test that expects
    // an empty result still fails on an error.
    std::vector<ClipRow> search(std::string text, uint32_t limit = 0, uint32_t offset = 0,
                                std::optional<std::string> kind = std::nullopt) {
        Query q;
        q.text = std::move(text);
        q.limit = limit;
        q.offset = offset;
        q.kind = std::move(kind);
        auto rows = query_clips(*store, q, kNow);
        EXPECT_TRUE(rows) << rows.error().text;
        return rows ? *rows : std::vector<ClipRow>{};
    }

    // Reads the first column of the first row without checking that there is one, which suits
    // SELECT COUNT(*): it yields a row even when nothing matches.
    int64_t count(const std::string& sql) {
        auto stmt = store->db.prepare(sql);
        EXPECT_TRUE(stmt) << stmt.error().text;
        EXPECT_TRUE(*stmt->step());
        return stmt->int64(0);
    }

    // Rows of the recognised texts' index holding the word, as its MATCH answers.
    int64_t indexed(const std::string& word) {
        return count("SELECT COUNT(*) FROM picture_text_fts WHERE picture_text_fts MATCH '" + word + "'");
    }
};

std::vector<int64_t> ids_of(const std::vector<ClipRow>& rows) {
    std::vector<int64_t> ids;
    for (const auto& r : rows) ids.push_back(r.id);
    return ids;
}

TEST_F(PictureTextTest, AnOlderDatabaseGainsTheTableAtItsNextStart) {
    ASSERT_TRUE(store->db.exec(
        "DROP TABLE picture_text_fts; DROP TABLE picture_text; DROP INDEX clips_pictures;"));
    int64_t id = insert_clip(*store, NewClip{.text = "Picture 10×10", .kind = "image"});
    // The first store is destroyed before the directory is opened again, as at a restart; the
    // dropped table has to come back from open_store alone.
    store.reset();
    auto again = open_store(tmp.path());
    ASSERT_TRUE(again) << again.error().text;
    store = std::move(*again);
    ASSERT_TRUE(write_picture_text(*store, id, "invoice total"));
    EXPECT_EQ(ids_of(search("invoice")), std::vector<int64_t>{id});
}

TEST_F(PictureTextTest, AWordInThePictureFindsItWithAMarkedExcerptAndTheFlag) {
    insert_clip(*store, NewClip{.text = "an unrelated text", .used_at = kNow - 10});
    int64_t id = picture(kNow - 5, "Error 42: disk quota exceeded\nPress any key");
    // "quot" is just the start of "quota", yet the excerpt below has the whole word between the
    // \x01 and \x02 marks.
    auto rows = search("quot");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, id);
    EXPECT_TRUE(rows[0].inPicture);
    ASSERT_TRUE(rows[0].snippet);
    EXPECT_NE(rows[0].snippet->find("\x01quota\x02"), std::string::npos) << *rows[0].snippet;
    EXPECT_EQ(clip_row_json(rows[0])["inPicture"], true);
    // Every word must be there, as for texts.
    EXPECT_TRUE(search("quota banana").empty());
    // Filters apply to pictures as to texts.
    EXPECT_TRUE(search("quota", 0, 0, "text").empty());
    EXPECT_EQ(search("quota", 0, 0, "image").size(), 1u);
}

TEST_F(PictureTextTest, PicturesAndTextsShareOneOrderAndPaging) {
    // Newest first: t5 p4 t3 p2 t1, with a pinned picture ahead of them all.
    std::vector<int64_t> expected;
    // By used_at this is the oldest of the six, so nothing but its pin can put it first.
    int64_t pinned = picture(kNow - 100, "receipt pinned", true);
    int64_t t1 = insert_clip(*store, NewClip{.text = "receipt one", .used_at = kNow - 50});
    int64_t p2 = picture(kNow - 40, "receipt two");
    int64_t t3 = insert_clip(*store, NewClip{.text = "receipt three", .used_at = kNow - 30});
    int64_t p4 = picture(kNow - 20, "receipt four");
    int64_t t5 = insert_clip(*store, NewClip{.text = "receipt five", .used_at = kNow - 10});
    std::vector<int64_t> all{pinned, t5, p4, t3, p2, t1};
    EXPECT_EQ(ids_of(search("receipt")), all);
    EXPECT_EQ(ids_of(search("receipt", 2, 0)), (std::vector<int64_t>{pinned, t5}));
    // Limit and offset count over the merged list: skipping two passes one picture and one text.
    // Paging pictures and texts separately would give other pages.
    EXPECT_EQ(ids_of(search("receipt", 2, 2)), (std::vector<int64_t>{p4, t3}));
    EXPECT_EQ(ids_of(search("receipt", 3, 4)), (std::vector<int64_t>{p2, t1}));
    EXPECT_TRUE(search("receipt", 3, 6).empty());
}

TEST_F(PictureTextTest, APictureWithNoWordsIsNoMatchAndItsDetailHasNoText) {
    int64_t id = picture(kNow, "");
    // "picture" is a word of the clip's title, so the empty result shows that a picture is not
    // matched by its title.
    EXPECT_TRUE(search("picture").empty());
    auto text = read_picture_text(*store, id);
    ASSERT_TRUE(text);
    // The outer result says that reading worked, the inner optional whether there is a text. Empty
    // words read back as no text.
    EXPECT_FALSE(*text);
}

TEST_F(PictureTextTest, TextForAClipThatIsGoneOrNoPictureIsNotStored) {
    int64_t text_clip = insert_clip(*store, NewClip{.text = "plain"});
    // Both writes report success though nothing is stored: a clip of another kind or a missing id
    // is no error for the caller.
    ASSERT_TRUE(write_picture_text(*store, text_clip, "words"));
    ASSERT_TRUE(write_picture_text(*store, 9999, "words"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM picture_text"), 0);
}

TEST_F(PictureTextTest, DeletingThePictureRemovesItsTextAndItsWordsFromTheIndex) {
    int64_t keep = picture(kNow - 1, "kept words");
    int64_t gone = picture(kNow, "zanzibar forgotten");
    // Proves that the word was indexed at first, so that the 0 after the deletion means it was
    // removed.
    ASSERT_EQ(indexed("zanzibar"), 1);
    auto deleted = delete_clip_rows(*store, {gone});
    ASSERT_TRUE(deleted);
    EXPECT_EQ(*deleted, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM picture_text"), 1);
    EXPECT_EQ(indexed("zanzibar"), 0);
    // After the erasure's merge no segment of the index holds the word any more.
    ASSERT_TRUE(erase_everything_now(*store));
    // Looks into the index's own storage. FTS5 may keep a deleted word's bytes in older segments
    // until they are merged, so this is checked after the erasure, while MATCH answers 0 before
    // it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM picture_text_fts_data WHERE instr(block, 'zanzibar') > 0"), 0);
    EXPECT_EQ(ids_of(search("kept")), std::vector<int64_t>{keep});
    // With rank 1, FTS5 also compares the index with the table it indexes, and a mismatch makes
    // this statement fail.
    ASSERT_TRUE(store->db.exec("INSERT INTO picture_text_fts(picture_text_fts, rank) VALUES('integrity-check', 1)"));
}

TEST_F(PictureTextTest, RemovingEveryTextLeavesNoneAndNoWord) {
    picture(kNow - 1, "alpha words");
    picture(kNow, "beta words");
    auto removed = remove_picture_texts(*store);
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM picture_text"), 0);
    // No erasure is called here, so remove_picture_texts itself has to get the words out of the
    // index's storage.
    EXPECT_EQ(count("SELECT COUNT(*) FROM picture_text_fts_data WHERE instr(block, 'alpha') > 0"), 0);
    EXPECT_TRUE(search("words").empty());
}

TEST_F(PictureTextTest, WithTheVaultOnTextsAreSealedAndSearchedInMemoryWhileUnlocked) {
    int64_t id = picture(kNow, "Quarterly Report\nRevenue grew");
    ASSERT_TRUE(vault_enable(*store, "correct horse"));
    // Enabling the vault moves the existing text from the text column to cipher and takes its
    // words out of the index, so the searches below cannot be answered by MATCH.
    EXPECT_EQ(count("SELECT COUNT(*) FROM picture_text WHERE text IS NULL AND cipher IS NOT NULL"), 1);
    EXPECT_EQ(indexed("quarterly"), 0);

    auto rows = search("revenue QUARTERLY");
    ASSERT_EQ(ids_of(rows), std::vector<int64_t>{id});
    EXPECT_TRUE(rows[0].inPicture);
    // Both words matched, in another case and order, but the excerpt shows just the line of the
    // first match.
    EXPECT_EQ(*rows[0].snippet, "\x01Quarterly\x02 Report");
    // A text stored while unlocked is sealed too.
    int64_t later = picture(kNow + 1, "later words");
    EXPECT_EQ(count("SELECT COUNT(*) FROM picture_text WHERE text IS NOT NULL"), 0);
    EXPECT_EQ(ids_of(search("later")), std::vector<int64_t>{later});

    ASSERT_TRUE(vault_lock(*store));
    EXPECT_TRUE(search("revenue").empty());
    // While locked, reading succeeds and gives no text, so a caller sees the same answer as for a
    // picture without words.
    auto text = read_picture_text(*store, id);
    ASSERT_TRUE(text);
    EXPECT_FALSE(*text);

    // Disabling works from the locked state, given the password. "later" was written with the
    // vault on, so its index entry below can only come from this step.
    ASSERT_TRUE(vault_disable(*store, "correct horse"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM picture_text WHERE cipher IS NOT NULL"), 0);
    EXPECT_EQ(ids_of(search("revenue")), std::vector<int64_t>{id});
    EXPECT_EQ(indexed("later"), 1);
}

TEST_F(PictureTextTest, ATextReadsBackAndATextClipsDetailHasNone) {
    int64_t id = insert_clip(*store, NewClip{.text = "Picture 10×10", .kind = "image"});
    // No picture file: the detail of a fixture picture fails to read it, so the text is read
    // on its own here.
    ASSERT_TRUE(write_picture_text(*store, id, "Hello there"));
    auto text = read_picture_text(*store, id);
    ASSERT_TRUE(text && *text);
    EXPECT_EQ(**text, "Hello there");
    int64_t plain = insert_clip(*store, NewClip{.text = "words"});
    auto detail = clip_detail(*store, plain, true);
    ASSERT_TRUE(detail);
    EXPECT_TRUE((*detail)["pictureText"].is_null());
}

TEST_F(PictureTextTest, TheExportListsRecognisedTextsAsAFieldOfTheirOwn) {
    picture(kNow, "Boarding pass\nGate 12");
    picture(kNow + 1, "");
    auto text = build_export(*store);
    ASSERT_TRUE(text) << text.error().text;
    auto file = nlohmann::json::parse(*text);
    // Of the two pictures the one with empty words is left out. Neither appears under "clips", as
    // the last check shows.
    ASSERT_EQ(file["pictureTexts"].size(), 1u);
    EXPECT_EQ(file["pictureTexts"][0]["text"], "Boarding pass\nGate 12");
    EXPECT_EQ(file["pictureTexts"][0]["createdAt"], kNow);
    EXPECT_TRUE(file["clips"].empty());
}

}  // namespace
}  // namespace fen
