// The index search picks the page first and excerpts only its rows; it must give exactly what
// the one statement that excerpts every match gives, whichever way the page is picked.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "store/clip_fixture.hpp"
#include "store/clip_row.hpp"
#include "store/query.hpp"
#include "support/test_app.hpp"

namespace fen {
namespace {

using namespace fixture;

uint32_t next(uint32_t& seed) { return (seed = seed * 1664525u + 1013904223u) >> 8; }

const std::vector<std::string> kWords = {
    "hello", "help",  "world",  "wor",     "\u00C9mile", "\u00E9cole", "ECOLE", "na\u00EFve", "stra\u00DFe",
    "alpha", "Alpha", "build-2.1_rc", "a@b.c", "#tag", "x", "\u00FCber", "Zo\u00EB", "caf\u00E9", "CAFE",
    "donn\u00E9es", "\u65E5\u672C\u8A9E", "ka", "kalo", "lo", "loka", "the", "the", "the", "and", "and", "of"};

std::string random_text(uint32_t& seed) {
    std::string text;
    int words = 1 + static_cast<int>(next(seed) % 40);
    for (int i = 0; i < words; ++i) {
        if (i) {
            uint32_t r = next(seed) % 20;
            text += r == 0 ? "\n" : r == 1 ? ". " : r == 2 ? ", " : " ";
        }
        text += kWords[next(seed) % kWords.size()];
    }
    return text;
}

// A varied history: kinds, pictures, secrets, pins, two folders, uses spread over two weeks
// in an order unlike the order of insertion.
void fill_history(Store& s, int n) {
    int64_t work = insert_folder(s, "Work");
    int64_t home = insert_folder(s, "Home");
    auto tx = Transaction::begin(s.db);
    ASSERT_TRUE(tx);
    uint32_t seed = 7;
    for (int i = 0; i < n; ++i) {
        uint32_t r = next(seed) % 100;
        NewClip c;
        c.text = random_text(seed);
        c.kind = r < 3 ? "image" : r < 10 ? "link" : r < 15 ? "code" : "text";
        if (c.kind == "image") c.text = "Picture " + std::to_string(10 + i) + "\u00D710";
        c.sensitive = next(seed) % 20 == 0;
        c.pinned = next(seed) % 30 == 0;
        uint32_t f = next(seed) % 10;
        if (f == 0) c.folder = work;
        if (f == 1) c.folder = home;
        c.used_at = kNow - static_cast<int64_t>((i * 7919) % n) * 600'000;
        insert_clip(s, c);
    }
    ASSERT_TRUE(tx->commit());
}

std::vector<std::string> dumped(const std::vector<ClipRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(clip_row_json(r).dump());
    return out;
}

TEST(IndexSearchPage, GivesTheRowsOrderAndExcerptsOfTheSingleStatement) {
    TestApp t;
    t.with_store([](Store& s) {
        fill_history(s, 1500);
        std::vector<Query> filters(6);
        filters[1].kind = "text";
        filters[2].kind = "link";
        filters[3].folder = 1;
        filters[4].pinned = true;
        filters[5].sinceDays = 3;
        const std::vector<std::string> texts = {"h",      "hel wor",  "the and", "emile",          "\u00C9COLE",
                                                "na\u00EFv", "strasse", "build-2.1", "a@b",         "hello #",
                                                "\u65E5\u672C", "ka lo",  "zzz",     "caf\u00E9 the", "picture"};
        const std::vector<std::pair<uint32_t, uint32_t>> pages = {{0, 0}, {5, 0}, {7, 3}, {50, 100}, {10, 100000}};
        int compared = 0, non_empty = 0;
        for (const auto& text : texts) {
            for (Query q : filters) {
                for (auto [limit, offset] : pages) {
                    q.text = text;
                    q.limit = limit;
                    q.offset = offset;
                    Filters f = query_filters(q, kNow);
                    uint32_t lim = row_limit(q);
                    auto reference = index_search_reference(s, f, text, lim, offset);
                    ASSERT_TRUE(reference) << reference.error().text;
                    for (PagePlan plan : {PagePlan::Auto, PagePlan::HistoryOrder, PagePlan::IndexOrder}) {
                        auto rows = index_search(s, f, text, lim, offset, plan);
                        ASSERT_TRUE(rows) << rows.error().text;
                        ASSERT_EQ(dumped(*rows), dumped(*reference))
                            << "text '" << text << "' plan " << static_cast<int>(plan) << " limit " << limit
                            << " offset " << offset << " kind " << q.kind.value_or("-") << " folder "
                            << q.folder.value_or(0) << " pinned " << q.pinned;
                    }
                    ++compared;
                    if (!reference->empty()) ++non_empty;
                }
            }
        }
        // The cases must find something most of the time, or the comparison shows little.
        EXPECT_GT(non_empty, compared / 2);
    });
}

TEST(IndexSearchPage, SensitiveRowsHaveNoExcerptAndUnusableTextsListEverything) {
    TestApp t;
    t.with_store([](Store& s) {
        insert_clip(s, {"token hunter2 secret", true, false, std::nullopt, kNow - 1});
        insert_clip(s, {"hunter2 in the open", false, false, std::nullopt, kNow - 2});
        Query q;
        q.text = "hunter2";
        auto rows = query_clips(s, q, kNow);
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), 2u);
        EXPECT_EQ((*rows)[0].snippet, std::nullopt);
        EXPECT_EQ((*rows)[1].snippet, "\u0001hunter2\u0002 in the open");
    });
}

// The page's private index is written inside a savepoint and rolled back: a search leaves no
// transaction open, and inside the caller's transaction it undoes only its own writes.
TEST(IndexSearchPage, LeavesNoTransactionOpenAndKeepsTheCallersWrites) {
    TestApp t;
    t.with_store([](Store& s) {
        insert_clip(s, {"hello there", false, false, std::nullopt, kNow - 2});
        Query q;
        q.text = "hel";
        auto first = query_clips(s, q, kNow);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->size(), 1u);
        EXPECT_TRUE(sqlite3_get_autocommit(s.db.handle()));

        auto tx = Transaction::begin(s.db);
        ASSERT_TRUE(tx);
        insert_clip(s, {"hello again", false, false, std::nullopt, kNow - 1});
        auto inside = query_clips(s, q, kNow);
        ASSERT_TRUE(inside);
        EXPECT_EQ(inside->size(), 2u);
        ASSERT_TRUE(tx->commit());
        auto after = query_clips(s, q, kNow);
        ASSERT_TRUE(after);
        ASSERT_EQ(after->size(), 2u);
        EXPECT_EQ((*after)[0].snippet, "\u0001hello\u0002 again");
        EXPECT_TRUE(sqlite3_get_autocommit(s.db.handle()));
    });
}

// What SQLite plans for each step: the history order is read from the ordering index without
// sorting, the page's ids are picked without any excerpt, and excerpts are made by scanning
// the page's own table, which holds the page's rows only.
TEST(IndexSearchPage, PlansReadTheOrderingIndexAndExcerptOnlyThePage) {
    TestApp t;
    t.with_store([](Store& s) {
        auto plan = [&](const std::string& sql) {
            auto stmt = s.db.prepare("EXPLAIN QUERY PLAN " + sql);
            EXPECT_TRUE(stmt) << stmt.error().text;
            std::string out;
            while (*stmt->step()) out += stmt->text(3) + "\n";
            return out;
        };
        Filters none = query_filters(Query{}, kNow);
        std::string history = plan(candidates_statement(none));
        EXPECT_NE(history.find("clips_pinned_used"), std::string::npos) << history;
        EXPECT_EQ(history.find("TEMP B-TREE"), std::string::npos) << history;

        EXPECT_EQ(index_page_statement(none, 200, 0),
                  "SELECT c.id FROM clips_fts JOIN clips c ON c.id = clips_fts.rowid WHERE clips_fts MATCH ?1 ORDER BY "
                  "c.pinned DESC, c.used_at DESC LIMIT 200 OFFSET 0");

        // The page's table exists once a search has filled a page.
        insert_clip(s, {"hello"});
        Query q;
        q.text = "hel";
        ASSERT_TRUE(query_clips(s, q, kNow));
        std::string excerpts = plan(page_excerpt_statement());
        EXPECT_EQ(excerpts.find("SCAN temp.page_texts VIRTUAL TABLE"), 0u) << excerpts;
        EXPECT_EQ(excerpts.find("clips_fts"), std::string::npos) << excerpts;
    });
}

}  // namespace
}  // namespace fen
