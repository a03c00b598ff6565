/*
 * Follows a clip query from its JSON request through filters and SQL text to the rows that come
 * back. The early tests call the parsing, statement, excerpt and midnight functions directly; the
 * later ones fill a store through insert_clip and read it with query_clips. A text with no usable
 * term gives the plain listing, and other texts are searched through the index or, once unlock has
 * turned the vault on, in memory. Both searches are held to the same matches and excerpts for
 * ordinary clips. Ids are often written as literals, which relies on each TestApp starting with an
 * empty history.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "base/text.hpp"
#include "store/clip_fixture.hpp"
#include "store/clip_row.hpp"
#include "store/query.hpp"
#include "support/local_zone.hpp"
#include "support/test_app.hpp"

namespace fen {
namespace {

using namespace fixture;
using json = nlohmann::json;

// What a sensitive clip shows as its preview, whatever its text holds.
constexpr const char* kMasked = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022 (hidden)";
// Control characters that bracket a marked word in an excerpt. The index statement asks SQLite for
// the bytes FF and FE instead, which cannot occur in valid UTF-8, so the markers are exchanged
// before a row reaches the caller.
const std::string kStart = "\u0001";
const std::string kEnd = "\u0002";

std::string mark(const std::string& word) { return kStart + word + kEnd; }

Query text_query(std::string text) {
    Query q;
    q.text = std::move(text);
    return q;
}

// A failed query is recorded as a test failure and then turned into an empty list, so the calling
// test carries on. A test that expects no rows therefore still fails when the query itself went
// wrong.
std::vector<ClipRow> list(Store& s, const Query& q, int64_t now = kNow) {
    auto rows = query_clips(s, q, now);
    EXPECT_TRUE(rows) << rows.error().text;
    return rows ? *rows : std::vector<ClipRow>{};
}

std::vector<int64_t> ids(const std::vector<ClipRow>& rows) {
    std::vector<int64_t> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
}

// Many plain rows in one transaction; row i (from 1) is used at kNow - i seconds, so ids
// come back in ascending order.
void insert_many(Store& s, int n) {
    // ASSERT_TRUE returns from this helper only, not from the test that called it, so a failure
    // here is reported but the caller goes on with whatever rows exist.
    auto tx = Transaction::begin(s.db);
    ASSERT_TRUE(tx);
    // The initialiser is positional: text, sensitive, pinned, folder, time of use, and in other
    // tests the kind as well. Steps of a full second give every row its own time, which keeps the
    // order free of ties.
    for (int i = 1; i <= n; ++i) insert_clip(s, {"row " + std::to_string(i), false, false, std::nullopt, kNow - i * 1000});
    ASSERT_TRUE(tx->commit());
}

// --- Reading the request ----------------------------------------------------------------

TEST(QueryFromJson, MissingMembersTakeDefaultsAndUnknownOnesAreIgnored) {
    auto q = query_from_json(json::parse(R"({"colour": 3})"));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->text, "");
    EXPECT_EQ(q->kind, std::nullopt);
    EXPECT_EQ(q->folder, std::nullopt);
    EXPECT_FALSE(q->pinned);
    EXPECT_EQ(q->sinceDays, std::nullopt);
    EXPECT_EQ(q->limit, 0u);
    EXPECT_EQ(q->offset, 0u);

    // Parsing keeps values as given. The spaces around the text, the unknown kind "Text" and the
    // limit of 5000 all survive here; row_limit caps the limit later, and an unknown kind is
    // passed over only when the query runs. 4294967295 is the largest value a 32-bit count can
    // hold.
    auto full = query_from_json(json::parse(
        R"({"text":" hi ","kind":"Text","folder":-3,"pinned":true,"sinceDays":4294967295,"limit":5000,"offset":7})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->text, " hi ");
    EXPECT_EQ(full->kind, "Text");
    EXPECT_EQ(full->folder, -3);
    EXPECT_TRUE(full->pinned);
    EXPECT_EQ(full->sinceDays, 4294967295u);
    EXPECT_EQ(full->limit, 5000u);
    EXPECT_EQ(full->offset, 7u);

    // Built in code rather than parsed: signed integers are fine when not negative.
    auto built = query_from_json(nlohmann::ordered_json{{"limit", 5}, {"folder", nullptr}, {"kind", nullptr}});
    // A null folder or kind reads the same as a missing one. Null is refused for limit, pinned and
    // text, as the next test shows.
    ASSERT_TRUE(built);
    EXPECT_EQ(built->limit, 5u);
}

TEST(QueryFromJson, WrongTypeNamesTheMember) {
    struct Case {
        const char* text;
        const char* member;
    };
    // Each request has one bad member, so the error can name only that one. The numbers sit just
    // past the edges: 4294967296 is one more than 32 unsigned bits hold, and 9223372036854775808
    // one more than a signed 64-bit folder id holds. A limit of 5.0 is refused although it is
    // whole, because JSON parsing makes it a floating-point number.
    for (const Case& c : std::vector<Case>{
             {R"({"limit": null})", "limit"},
             {R"({"limit": -1})", "limit"},
             {R"({"limit": 1.5})", "limit"},
             {R"({"limit": 5.0})", "limit"},
             {R"({"limit": 4294967296})", "limit"},
             {R"({"offset": "1"})", "offset"},
             {R"({"sinceDays": -1})", "sinceDays"},
             {R"({"sinceDays": true})", "sinceDays"},
             {R"({"pinned": "true"})", "pinned"},
             {R"({"pinned": null})", "pinned"},
             {R"({"text": null})", "text"},
             {R"({"text": 5})", "text"},
             {R"({"kind": 3})", "kind"},
             {R"({"folder": 1.5})", "folder"},
             {R"({"folder": "7"})", "folder"},
             {R"({"folder": 9223372036854775808})", "folder"},
         }) {
        auto q = query_from_json(json::parse(c.text));
        ASSERT_FALSE(q) << c.text;
        EXPECT_EQ(q.error().text, std::string("invalid type for query member `") + c.member + "`") << c.text;
    }
    auto not_object = query_from_json(json::array());
    ASSERT_FALSE(not_object);
    EXPECT_EQ(not_object.error().text, "invalid type: query must be an object");
}

// --- Statements -------------------------------------------------------------------------

TEST(QueryStatements, ListingAndIndexSearchTextsAreExact) {
    // The statements are compared character by character, spaces included, so any change to their
    // layout has to be repeated here. Without filters the WHERE part is empty and two spaces
    // remain before ORDER BY; without a page the text ends in a space after DESC.
    const std::string cols = CLIP_COLUMNS;
    Filters none = query_filters(Query{}, kNow);
    EXPECT_EQ(listing_statement(none, std::pair(200u, 0u)),
              "SELECT " + cols + " FROM clips c  ORDER BY c.pinned DESC, c.used_at DESC LIMIT 200 OFFSET 0");
    EXPECT_EQ(listing_statement(none, std::nullopt),
              "SELECT " + cols + " FROM clips c  ORDER BY c.pinned DESC, c.used_at DESC ");

    Query in_folder;
    in_folder.folder = 7;
    Filters folder = query_filters(in_folder, kNow);
    // The filters take the first parameter numbers and the search text the next one. Here the
    // folder is ?1, so MATCH uses ?2 although it stands first in the WHERE clause.
    EXPECT_EQ(index_search_statement(folder, 200, 400),
              "SELECT " + cols +
                  ", snippet(clips_fts, 0, CAST(X'FF' AS TEXT), CAST(X'FE' AS TEXT), '\u2026', 16) FROM clips_fts JOIN clips c ON c.id = "
                  "clips_fts.rowid WHERE clips_fts MATCH ?2 AND c.folder_id = ?1 ORDER BY c.pinned DESC, c.used_at "
                  "DESC LIMIT 200 OFFSET 400");

    Query all;
    all.kind = "link";
    all.folder = 3;
    all.pinned = true;
    all.sinceDays = 7;
    // Four conditions need only three parameters, because the pinned test is written into the SQL
    // as a literal. That is why MATCH gets ?4 below and not ?5. Seven days are 7 * 86,400,000 =
    // 604,800,000 milliseconds back from now.
    Filters four = query_filters(all, kNow);
    EXPECT_EQ(four.conditions,
              (std::vector<std::string>{"c.kind = ?1", "c.folder_id = ?2", "c.pinned = 1", "c.used_at >= ?3"}));
    ASSERT_EQ(four.params.size(), 3u);
    EXPECT_EQ(std::get<std::string>(four.params[0]), "link");
    EXPECT_EQ(std::get<int64_t>(four.params[1]), 3);
    EXPECT_EQ(std::get<int64_t>(four.params[2]), kNow - 604'800'000);
    EXPECT_EQ(listing_statement(four, std::pair(5u, 10u)),
              "SELECT " + cols +
                  " FROM clips c WHERE c.kind = ?1 AND c.folder_id = ?2 AND c.pinned = 1 AND c.used_at >= ?3 ORDER "
                  "BY c.pinned DESC, c.used_at DESC LIMIT 5 OFFSET 10");
    EXPECT_NE(index_search_statement(four, 5, 10).find("WHERE clips_fts MATCH ?4 AND c.kind = ?1 AND"),
              std::string::npos);
}

TEST(QueryStatements, RowLimitDefaultsAndCaps) {
    // Zero means that no limit was given and becomes 200. Values from 1 to 1000 pass unchanged,
    // and larger ones are cut to 1000 rather than refused.
    for (auto [given, effective] : std::vector<std::pair<uint32_t, uint32_t>>{
             {0, 200}, {1, 1}, {200, 200}, {1000, 1000}, {1001, 1000}, {5000, 1000}, {4294967295u, 1000}}) {
        Query q;
        q.limit = given;
        EXPECT_EQ(row_limit(q), effective) << given;
    }
}

// The text is split at white space, including U+2003, and each remaining word becomes a quoted
// prefix term. The quotes make AND, OR and NOT ordinary words instead of FTS5 operators. A word
// left with no kept character disappears, so "say hi!" gives two terms and "!!!" gives no
// expression at all, which is different from an expression that matches nothing.
TEST(MatchExpression, KeepsLettersDigitsAndSearchPunctuation) {
    struct Case {
        std::string text;
        std::optional<std::string> expression;
    };
    for (const Case& c : std::vector<Case>{
             {"hello wor", R"("hello"* AND "wor"*)"},
             {"say hi!", R"("say"* AND "hi"*)"},
             {"build-2.1_rc", R"("build-2.1_rc"*)"},
             {"!!!", std::nullopt},
             {"", std::nullopt},
             {" \t\u2003 ", std::nullopt},
             {"hello #", R"("hello"* AND "#"*)"},
             {"\"quoted\" a@b.c ~/x", R"("quoted"* AND "a@b.c"* AND "/x"*)"},
             {"\u00C9mile  \u0663\u0664", "\"\u00C9mile\"* AND \"\u0663\u0664\"*"},
             {"AND OR NOT", R"("AND"* AND "OR"* AND "NOT"*)"},
             {"()*^:+", std::nullopt},
         }) {
        EXPECT_EQ(match_expression(c.text), c.expression) << c.text;
    }
}

// search_excerpt takes words already in lower case and marks them wherever they occur, even inside
// a longer word: "hel" marks three letters of "hello". Matches do not overlap, so "aa" in "aaa" is
// marked once and the last letter stays plain.
TEST(SearchExcerpt, MarksEveryWordOnTheFirstMatchingLine) {
    struct Case {
        std::string haystack;
        std::vector<std::string> words;
        std::string excerpt;
    };
    // The line has 307 characters. The excerpt keeps "needle", the space and 231 more, 238 in all
    // or 240 with the two markers, and has no ellipsis at the cut.
    std::string long_line = "needle " + std::string(300, 'x');
    for (const Case& c : std::vector<Case>{
             {"hello world", {"hel"}, mark("hel") + "lo world"},
             {"first\nsecond Foo and BAR foo\nbar", {"foo", "bar"},
              "second " + mark("Foo") + " and " + mark("BAR") + " " + mark("foo")},
             {"  padded FOO  \r\nnext", {"foo"}, "padded " + mark("FOO")},
             // Earlier words win where two could match at the same place.
             {"foobar", {"foo", "foobar"}, mark("foo") + "bar"},
             {"foobar", {"foobar", "foo"}, mark("foobar")},
             {"aaa", {"aa"}, mark("aa") + "a"},
             {"\u00C9MILE z\u00F6LA", {"\u00E9mile", "z\u00F6la"}, mark("\u00C9MILE") + " " + mark("z\u00F6LA")},
             {long_line, {"needle"}, mark("needle") + " " + std::string(231, 'x')},
             // No line holds a word: the whole text, unmarked.
             {"one\ntwo", {"zzz"}, "one\ntwo"},
             // Lower-casing "\u0130" gives two characters: the plain preview of the line instead.
             {"x\n\u0130stanbul   trip\n", {"trip"}, "\u0130stanbul trip"},
         }) {
        EXPECT_EQ(search_excerpt(c.haystack, c.words), c.excerpt) << c.haystack;
    }
    // The plain preview used as a fallback here is shorter than kPreviewChars: two leading
    // characters, 117 letters and the ellipsis make 120. Nothing is marked, although the word does
    // occur.
    std::string wide(130, 'w');
    EXPECT_EQ(search_excerpt("\u0130 " + wide, {"w"}), "\u0130 " + std::string(117, 'w') + "\u2026");
}

TEST(SearchExcerpt, LowerCasingAgreesWithFullLowerCasing) {
    // The inputs include the cases where lower casing is more than a one-to-one swap: U+0130 grows
    // to two characters, and a capital sigma at the end of a word has a lower-case form of its
    // own. The last one is ASCII until its final letter.
    for (const char* text : {"", "Hello WORLD 123 !#", "\u00C9MILE", "\u0130stanbul", "STRASSE \u1E9E", "\u03A3\u039F\u03A3",
                             "mixed ASCII then \u00C0"}) {
        EXPECT_EQ(search_lower(text), to_lower(text)) << text;
    }
}

// --- Local midnight ---------------------------------------------------------------------

TEST_F(LocalZone, StartOfTodayIsLocalMidnightOrADayBackWhenMidnightIsNotOneInstant) {
    struct Case {
        const char* zone;
        int64_t now_s;
        // Set only where local midnight is a single instant on that day. Skipped and repeated
        // midnights leave it empty, and the result is then exactly 24 hours before now.
        std::optional<int64_t> midnight_s;  // none: now − 24 h
    };
    // Days are not always 24 hours long, so midnight cannot be found by rounding. The autumn row
    // for London lies 89,999 seconds after its midnight, one second short of 25 hours, and the
    // last Santiago row lies 88,200 seconds after, which is 24.5 hours.
    for (const Case& c : std::vector<Case>{
             {"UTC", 1'700'000'000, 1'699'920'000},
             {"Europe/London", 1'721'034'000, 1'720'998'000},  // 15 Jul 2024 10:00 BST
             {"Europe/London", 1'711'882'800, 1'711'843'200},  // spring forward at 01:00, midnight exists
             {"Europe/London", 1'730'073'599, 1'729'983'600},  // last second of the autumn-change day
             {"America/Havana", 1'710'086'400, std::nullopt},  // 10 Mar 2024: midnight skipped
             {"America/Havana", 1'730'653'200, std::nullopt},  // 3 Nov 2024: midnight happens twice
             {"America/Havana", 1'710'172'800, 1'710'129'600},  // the day after the skip
             {"America/Santiago", 1'725'811'200, std::nullopt},  // 8 Sep 2024: midnight skipped
             {"America/Santiago", 1'712'460'600, 1'712'372'400},  // 23:30 repeated at day's end, midnight once
         }) {
        zone(c.zone);
        // The odd 123 milliseconds show which path was taken: a real midnight comes out on a whole
        // second, while the 24-hour fallback keeps them.
        int64_t now = c.now_s * 1000 + 123;
        int64_t expected = c.midnight_s ? *c.midnight_s * 1000 : now - 86'400'000;
        EXPECT_EQ(start_of_today(now), expected) << c.zone << " " << c.now_s;
    }
}

// One day is a special value: it reaches back to local midnight, here ten hours, and not a full 24
// hours. Otherwise the clip from 23:59 the evening before would be listed too. A clip used exactly
// at midnight is included.
TEST_F(LocalZone, SinceDaysOneMeansSinceLocalMidnight) {
    zone("Europe/London");
    const int64_t now = 1'721'034'000'000;        // 15 Jul 2024 10:00 BST
    const int64_t midnight = 1'720'998'000'000;   // 00:00 BST
    TestApp t(now);
    t.with_store([&](Store& s) {
        int64_t after = insert_clip(s, {"after", false, false, std::nullopt, midnight + 60'000});
        insert_clip(s, {"before", false, false, std::nullopt, midnight - 60'000});
        int64_t at = insert_clip(s, {"at", false, false, std::nullopt, midnight});
        Query q;
        q.sinceDays = 1;
        EXPECT_EQ(ids(list(s, q, now)), (std::vector<int64_t>{after, at}));
    });
}

// Apart from one, the day count is multiplied out from now, and the bound is inclusive:
// 604,800,000 milliseconds old is listed, one more is not. Zero days leaves only clips used at
// this very moment or later. The literal 4 is the id of "just before", the fourth insert.
TEST(QueryClips, SinceDaysComparesWithWholeDaysBackFromNow) {
    TestApp t;
    t.with_store([](Store& s) {
        int64_t week = insert_clip(s, {"week", false, false, std::nullopt, kNow - 604'800'000});
        insert_clip(s, {"older", false, false, std::nullopt, kNow - 604'800'001});
        int64_t current = insert_clip(s, {"now", false, false, std::nullopt, kNow});
        insert_clip(s, {"just before", false, false, std::nullopt, kNow - 1});
        Query q;
        q.sinceDays = 7;
        EXPECT_EQ(ids(list(s, q)), (std::vector<int64_t>{current, 4, week}));
        q.sinceDays = 0;
        EXPECT_EQ(ids(list(s, q)), (std::vector<int64_t>{current}));
    });
}

// --- Plain listing ----------------------------------------------------------------------

TEST(QueryClips, EmptyQueryListsTheTwoHundredMostRecentPinnedFirst) {
    TestApp t;
    t.with_store([](Store& s) {
        insert_many(s, 250);
        // Pinned rows lead but keep their order of use among themselves, so 120 comes before 240.
        // The other 198 places go to ids 1 to 199 without 120, which is why the last row has id
        // 199.
        ASSERT_TRUE(s.db.exec("UPDATE clips SET pinned = 1 WHERE id IN (240, 120)"));
        auto q = query_from_json(json::object());
        ASSERT_TRUE(q);
        auto rows = list(s, *q);
        ASSERT_EQ(rows.size(), 200u);
        EXPECT_EQ(rows[0].id, 120);
        EXPECT_EQ(rows[1].id, 240);
        EXPECT_EQ(rows[2].id, 1);
        EXPECT_EQ(rows[199].id, 199);
        EXPECT_TRUE(rows[0].pinned);
        EXPECT_EQ(rows[2].preview, "row 1");
        EXPECT_FALSE(rows[2].snippet);
        EXPECT_EQ(rows[2].text, "row 1");
    });
}

TEST(QueryClips, LimitAndOffsetPageThroughTheHistory) {
    TestApp t;
    t.with_store([](Store& s) {
        insert_many(s, 1100);
        struct Case {
            uint32_t limit, offset;
            size_t count;
            int64_t first;
        };
        // With 1100 rows, a limit of 5000 still gives 1000. Offset 1098 leaves only ids 1099 and
        // 1100, fewer than the limit of three, and an offset at or far beyond the end gives an
        // empty page rather than an error.
        for (const Case& c : std::vector<Case>{
                 {0, 0, 200, 1},
                 {5000, 0, 1000, 1},
                 {200, 200, 200, 201},
                 {3, 1098, 2, 1099},
                 {10, 1100, 0, 0},
                 {10, 4294967295u, 0, 0},
             }) {
            Query q;
            q.limit = c.limit;
            q.offset = c.offset;
            auto rows = list(s, q);
            ASSERT_EQ(rows.size(), c.count) << c.limit << "/" << c.offset;
            // An empty page has no first row; the 0 in the table is only a filler and is not
            // compared.
            if (c.count) {
                EXPECT_EQ(rows[0].id, c.first) << c.limit << "/" << c.offset;
            }
        }
    });
}

// A kind that is not recognised, including one in the wrong case or an empty string, drops the
// filter and lists everything. "code" is recognised but has no clips here, so it gives an empty
// list. The two outcomes must stay distinct.
TEST(QueryClips, KindFilterHonoursOnlyExactKindNames) {
    TestApp t;
    t.with_store([](Store& s) {
        int64_t text = insert_clip(s, {"plain", false, false, std::nullopt, kNow - 1});
        int64_t link = insert_clip(s, {"https://example.com", false, false, std::nullopt, kNow - 2, "link"});
        int64_t picture = insert_clip(s, {"Picture 10\u00D710", false, false, std::nullopt, kNow - 3, "image"});
        std::vector<int64_t> all = {text, link, picture};
        struct Case {
            std::optional<std::string> kind;
            std::vector<int64_t> ids;
        };
        for (const Case& c : std::vector<Case>{{std::nullopt, all},
                                               {"Text", all},
                                               {"picture", all},
                                               {"", all},
                                               {"image", {picture}},
                                               {"link", {link}},
                                               {"text", {text}},
                                               {"code", {}}}) {
            Query q;
            q.kind = c.kind;
            EXPECT_EQ(ids(list(s, q)), c.ids) << c.kind.value_or("null");
        }
    });
}

TEST(QueryClips, FolderAndPinnedFiltersCombine) {
    TestApp t;
    t.with_store([](Store& s) {
        int64_t work = insert_folder(s, "Work");
        insert_clip(s, {"loose pinned", false, true, std::nullopt, kNow - 1});
        int64_t filed = insert_clip(s, {"filed", false, false, work, kNow - 2});
        int64_t both = insert_clip(s, {"filed pinned", false, true, work, kNow - 3});
        Query q;
        q.folder = work;
        EXPECT_EQ(ids(list(s, q)), (std::vector<int64_t>{both, filed}));
        q.pinned = true;
        EXPECT_EQ(ids(list(s, q)), (std::vector<int64_t>{both}));
        // A folder id that does not exist simply matches nothing; it is not an error and does not
        // drop the filter.
        q.folder = work + 1;
        EXPECT_TRUE(list(s, q).empty());
    });
}

TEST(QueryClips, DatabaseErrorsEndTheListingWithTheDatabaseText) {
    TestApp t;
    t.with_store([](Store& s) {
        ASSERT_TRUE(s.db.exec("DROP TABLE clips"));
        // The empty text takes the plain listing and "hello" the index search, so both statements
        // are seen to pass on the database's own message.
        for (const char* text : {"", "hello"}) {
            auto rows = query_clips(s, text_query(text), kNow);
            ASSERT_FALSE(rows);
            EXPECT_EQ(rows.error().text, "no such table: clips") << text;
        }
    });
}

// --- Search through the index -----------------------------------------------------------

TEST(IndexSearch, PrefixFindsTheClipAndMarksTheMatch) {
    TestApp t;
    t.with_store([](Store& s) {
        int64_t hello = insert_clip(s, {"hello world", false, false, std::nullopt, kNow - 2});
        insert_clip(s, {"goodbye", false, false, std::nullopt, kNow - 1});
        auto rows = list(s, text_query("hel"));
        ASSERT_EQ(ids(rows), (std::vector<int64_t>{hello}));
        // The index marks the whole token that starts with the term, so typing "hel" marks all of
        // "hello". search_excerpt would mark just the three letters.
        EXPECT_EQ(rows[0].snippet, mark("hello") + " world");
        EXPECT_EQ(rows[0].preview, "hello world");
    });
}

TEST(IndexSearch, TextsWithoutUsableTokensListEverything) {
    TestApp t;
    t.with_store([](Store& s) {
        insert_clip(s, {"one", false, false, std::nullopt, kNow - 1});
        insert_clip(s, {"two", false, false, std::nullopt, kNow - 2});
        // These texts yield no match expression, so the query falls back to the listing. No
        // excerpt is set then, as there is no term to mark.
        for (const char* text : {"", "   ", " \t\u2003\n", "!!!", "?? ()"}) {
            auto rows = list(s, text_query(text));
            EXPECT_EQ(ids(rows), (std::vector<int64_t>{1, 2})) << text;
            for (const auto& r : rows) EXPECT_FALSE(r.snippet) << text;
        }
    });
}

// "#" is kept as a term of its own, unlike "!", so "hello #" becomes two terms joined by AND. The
// second finds nothing, not even in the clip that contains the character, and so the whole search
// comes back empty.
TEST(IndexSearch, EveryTermMustMatchSoALonePunctuationTokenFindsNothing) {
    TestApp t;
    t.with_store([](Store& s) {
        insert_clip(s, {"hello # world"});
        insert_clip(s, {"hello there"});
        EXPECT_TRUE(list(s, text_query("hello #")).empty());
        EXPECT_EQ(ids(list(s, text_query("  HELLO  wor "))), (std::vector<int64_t>{1}));
    });
}

TEST(IndexSearch, IgnoresCaseAndAccents) {
    TestApp t;
    t.with_store([](Store& s) {
        insert_clip(s, {"Dear \u00C9mile Zola"});
        auto rows = list(s, text_query("emile"));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].snippet, "Dear " + mark("\u00C9mile") + " Zola");
        // Folding works in both directions: a query typed without the accent finds the accented
        // name above, and one typed with it is folded in the same way.
        EXPECT_EQ(list(s, text_query("\u00C9MILE zol")).size(), 1u);
    });
}

// Without the vault a sensitive clip can still be found by its content. The match must not give
// that content away, so there is no excerpt and the preview is the mask.
TEST(IndexSearch, SensitiveMatchShowsOnlyTheMaskedPreview) {
    TestApp t;
    t.with_store([](Store& s) {
        insert_clip(s, {"token hunter2 secret", true});
        auto rows = list(s, text_query("hunter2"));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].snippet, std::nullopt);
        EXPECT_EQ(rows[0].preview, kMasked);
        EXPECT_EQ(clip_row_json(rows[0])["snippet"], nullptr);
    });
}

TEST(IndexSearch, FiltersBindTheirParametersBeforeTheMatch) {
    TestApp t;
    t.with_store([](Store& s) {
        int64_t work = insert_folder(s, "Work");
        int64_t filed_link = insert_clip(s, {"https://alpha.example", false, false, work, kNow - 1, "link"});
        insert_clip(s, {"alpha text", false, false, work, kNow - 2});
        insert_clip(s, {"https://alpha.other", false, false, std::nullopt, kNow - 3, "link"});
        insert_clip(s, {"https://alpha.old", false, false, work, kNow - 9 * 86'400'000, "link"});
        int64_t pinned = insert_clip(s, {"alpha pinned", false, true, work, kNow - 5});
        Query q = text_query("alpha");
        q.folder = work;
        // Ids 2 and 4 are the second and fourth inserts. Clip 3 is missing because it is in no
        // folder, and the pinned clip leads although it was used before clips 1 and 2.
        EXPECT_EQ(ids(list(s, q)), (std::vector<int64_t>{pinned, filed_link, 2, 4}));
        q.kind = "link";
        // With folder, kind and age set, the search text is bound as the fourth parameter. Only
        // clip 1 passes all of them: clips 2 and 5 are of kind text, clip 3 is unfiled, and clip 4
        // is nine days old. An offset of one then skips the single match.
        q.sinceDays = 3;
        EXPECT_EQ(ids(list(s, q)), (std::vector<int64_t>{filed_link}));
        q.limit = 1;
        q.offset = 1;
        EXPECT_TRUE(list(s, q).empty());
    });
}

TEST(IndexSearch, AnUnreadableVaultRowLeavesTheVaultOff) {
    TestApp t;
    t.with_store([](Store& s) {
        // A vault setting that cannot be read must not make the search fail; the clip below is
        // stored and found as if there were no vault.
        ASSERT_TRUE(s.db.exec("INSERT INTO settings(key, value) VALUES ('vault', '{\"salt\": 1}')"));
        insert_clip(s, {"hello world"});
        auto rows = list(s, text_query("wor"));
        ASSERT_EQ(rows.size(), 1u);
        // The index's excerpt, not the in-memory one: the index marks whole tokens.
        EXPECT_EQ(rows[0].snippet, "hello " + mark("world"));
    });
}

// --- Search in memory -------------------------------------------------------------------

TEST(MemorySearch, FindsAllWordsInAnyOrderAndCase) {
    TestApp t;
    t.with_store([](Store& s) {
        // The vault has to be unlocked before the inserts, so that the rows are stored sealed and
        // the search has to open them with the key.
        unlock(s, test_key(3));
        int64_t both = insert_clip(s, {"intro\nsecond BAR has foo and FOObar\nbar foo", false, false, std::nullopt, kNow - 1});
        insert_clip(s, {"only foo here", false, false, std::nullopt, kNow - 2});
        int64_t reversed = insert_clip(s, {"Bar, then Foo", false, false, std::nullopt, kNow - 3});
        // Holds both words but is left out because it is sensitive. The index search does find
        // such clips and masks them; the search in memory skips them.
        insert_clip(s, {"foo bar but secret", true, false, std::nullopt, kNow - 4});
        auto rows = list(s, text_query("  Foo BAR "));
        ASSERT_EQ(ids(rows), (std::vector<int64_t>{both, reversed}));
        // Marked as the index marks them: whole tokens that start with a term.
        EXPECT_EQ(rows[0].snippet, "intro\nsecond " + mark("BAR") + " has " + mark("foo") + " and " + mark("FOObar") + "\n" +
                                       mark("bar") + " " + mark("foo"));
        EXPECT_EQ(rows[1].snippet, mark("Bar") + ", then " + mark("Foo"));
        EXPECT_EQ(rows[0].preview, "intro");
        EXPECT_FALSE(rows[0].locked);
    });
}

// With the vault on, a search finds what the same search finds without it, with the same
// excerpts: the same folding of case and accents, word prefixes (not any substring), phrases of
// punctuated terms, and texts without a usable token listing everything.
TEST(MemorySearch, FindsWhatTheIndexFindsWithTheSameExcerpts) {
    const std::vector<std::string> texts = {
        "Café au lait in Köln",
        "ÉMILE wrote to emile",
        "hello world",
        "build-2.1_rc is out",
        "say hi! to the ΣΊΣΥΦΟΣ crew",
        "mellow yellow",
        "naïve façade, straße",
        std::string("a long text ") + std::string(40000, 'x') + " with its word cafe at the end",
        std::string("Cafe first in another long text, ") + std::string(40000, 'y') + " and Köln at its end",
    };
    // "ello" occurs inside several words but starts none, so it tells prefix matching from
    // substring matching. "yellow mel" has its terms in the opposite order from the clip, and the
    // two German spellings are only required to behave alike in both modes.
    const std::vector<std::string> queries = {"cafe", "koln", "CAFÉ KÖLN", "emile", "hel", "ello", "build-2.1",
                                              "build-2", "say hi!", "σίσυφος", "naive facade", "strasse", "straße",
                                              "!!!", "hello #", "yellow mel", "x"};
    // Each run starts a new application, so the ids are 1 to 9 in both modes and the lines can be
    // compared as text. A line holds the query and then id:excerpt for each row, with "-" where a
    // row has no excerpt.
    auto run = [&](bool vault) {
        TestApp t;
        std::vector<std::string> out;
        t.with_store([&](Store& s) {
            if (vault) unlock(s, test_key(3));
            for (size_t i = 0; i < texts.size(); ++i) insert_clip(s, {texts[i], false, false, std::nullopt, kNow - int64_t(i)});
            for (const auto& q : queries) {
                std::string line = q + " ->";
                for (const auto& row : list(s, text_query(q))) line += " " + std::to_string(row.id) + ":" + row.snippet.value_or("-");
                out.push_back(line);
            }
        });
        return out;
    };
    auto plain = run(false);
    auto sealed = run(true);
    ASSERT_EQ(plain.size(), sealed.size());
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(sealed[i], plain[i]);
    // What the index does, so that the comparison is not of two empty lists.
    EXPECT_EQ(plain[0].substr(0, plain[0].find(" 9:")), "cafe -> 1:" + mark("Café") + " au lait in Köln 8:-");
    // Clip 9 is found through the word behind 40,000 letters, yet it has no excerpt. A missing
    // excerpt therefore does not mean that the clip failed to match.
    EXPECT_EQ(plain[1], "koln -> 1:Café au lait in " + mark("Köln") + " 9:-");
    EXPECT_EQ(plain[5], "ello ->");
}

TEST(MemorySearch, PicturesMatchOnTheirPreview) {
    TestApp t;
    t.with_store([](Store& s) {
        unlock(s, test_key(3));
        int64_t picture = insert_clip(s, {"Picture 640\u00D7480", false, false, std::nullopt, kNow, "image"});
        insert_clip(s, {"no pictures here"});
        auto rows = list(s, text_query("PICTURE 640"));
        ASSERT_EQ(ids(rows), (std::vector<int64_t>{picture}));
        // The multiplication sign ends a token, so 640 is marked and the height is not. The
        // picture is searched by its preview, and its row carries no text.
        EXPECT_EQ(rows[0].snippet, mark("Picture") + " " + mark("640") + "\u00D7480");
        EXPECT_EQ(rows[0].text, std::nullopt);
    });
}

TEST(MemorySearch, LockedRowsAreNeverFoundButAreListedWithoutText) {
    TestApp t;
    t.with_store([](Store& s) {
        unlock(s, test_key(3));
        insert_clip(s, {"hello one", false, false, std::nullopt, kNow - 1});
        insert_clip(s, {"hello two", false, false, std::nullopt, kNow - 2});
        // Clearing the key locks the store while the rows stay sealed. Searches then find nothing,
        // but a blank text still lists the rows, marked as locked and with an empty preview.
        s.key.clear();
        EXPECT_TRUE(list(s, text_query("hello")).empty());
        EXPECT_TRUE(list(s, text_query("h")).empty());
        auto rows = list(s, text_query("  "));
        ASSERT_EQ(rows.size(), 2u);
        for (const auto& r : rows) {
            EXPECT_TRUE(r.locked);
            EXPECT_EQ(r.preview, "");
            EXPECT_FALSE(r.snippet);
        }
        // Rows sealed under another key do not open either.
        s.key.fill(test_key(9));
        EXPECT_TRUE(list(s, text_query("hello")).empty());
    });
}

// A long text is excerpted from a short window around its first match, with and without the
// vault: the words are marked and the excerpt says that text comes before it.
TEST(MemorySearch, ALongTextIsExcerptedAroundItsFirstMatch) {
    std::string text;
    // 3000 repeats of six characters put the first match 18,000 characters into the text, so an
    // excerpt taken from the start could not contain it.
    for (int i = 0; i < 3000; ++i) text += "lorem ";
    text += "the Zanzibar harbour";
    for (int i = 0; i < 3000; ++i) text += " ipsum";
    for (bool vault : {false, true}) {
        SCOPED_TRACE(vault ? "vault" : "index");
        TestApp t;
        t.with_store([&](Store& s) {
            if (vault) unlock(s, test_key(3));
            insert_clip(s, {text});
            auto rows = list(s, text_query("zanz harb"));
            ASSERT_EQ(rows.size(), 1u);
            ASSERT_TRUE(rows[0].snippet);
            EXPECT_TRUE(rows[0].snippet->starts_with("\u2026")) << *rows[0].snippet;
            EXPECT_NE(rows[0].snippet->find(mark("Zanzibar") + " " + mark("harbour")), std::string::npos) << *rows[0].snippet;
            // The size is in bytes and includes the markers and the ellipsis. It guards against
            // returning the whole text of some 36,000 characters.
            EXPECT_LT(rows[0].snippet->size(), 300u);
        });
    }
}

// The first clip really contains "!!!", but the text has no usable term, so both clips are listed
// and neither gets an excerpt.
TEST(MemorySearch, PunctuationOnlyTextListsEverythingAsWithoutTheVault) {
    TestApp t;
    t.with_store([](Store& s) {
        unlock(s, test_key(3));
        insert_clip(s, {"wow!!! yes", false, false, std::nullopt, kNow - 1});
        insert_clip(s, {"calm", false, false, std::nullopt, kNow - 2});
        auto rows = list(s, text_query("!!!"));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_FALSE(rows[0].snippet);
    });
}

TEST(MemorySearch, OffsetAndLimitCountMatchingRowsOnly) {
    TestApp t;
    t.with_store([](Store& s) {
        unlock(s, test_key(3));
        for (int i = 1; i <= 10; ++i) {
            insert_clip(s, {(i % 2 ? "match " : "other ") + std::to_string(i), false, false, std::nullopt, kNow - i});
        }
        Query q = text_query("match");
        q.limit = 2;
        q.offset = 1;
        // The matches are ids 1, 3, 5, 7 and 9. Skipping one match gives 3 and 5; had the offset
        // counted every row, it would have skipped only clip 1 and the limit would have stopped
        // short at clip 3.
        EXPECT_EQ(ids(list(s, q)), (std::vector<int64_t>{3, 5}));
        q.offset = 4;
        EXPECT_EQ(ids(list(s, q)), (std::vector<int64_t>{9}));
        q.offset = 5;
        EXPECT_TRUE(list(s, q).empty());
        q.offset = 0;
        q.limit = 0;
        q.kind = "text";
        // Every clip was used at least a millisecond before kNow, so zero days excludes them all.
        // This shows that the filters apply to the search in memory too.
        q.sinceDays = 0;
        EXPECT_TRUE(list(s, q).empty());
    });
}

// Rows are opened in batches on several threads; what comes back must not depend on where
// the batches split: matches in history order, offset and limit counted across batches.
TEST(MemorySearch, ALongHistoryGivesItsMatchesInHistoryOrder) {
    TestApp t;
    t.with_store([](Store& s) {
        unlock(s, test_key(3));
        auto tx = Transaction::begin(s.db);
        ASSERT_TRUE(tx);
        std::vector<int64_t> matches;
        for (int i = 1; i <= 3000; ++i) {
            bool match = i % 7 == 0, secret = i % 11 == 0;
            int64_t id = insert_clip(s, {(match ? "needle " : "hay ") + std::to_string(i), secret, false, std::nullopt,
                                         kNow - i * 1000});
            // Sensitive rows are left out of the expected list because the search in memory skips
            // them. Of the 428 multiples of 7 up to 3000, 38 are also multiples of 11, which
            // leaves 390 matches.
            if (match && !secret) matches.push_back(id);
        }
        ASSERT_TRUE(tx->commit());
        Query q = text_query("NEEDLE");
        q.limit = 1000;
        EXPECT_EQ(ids(list(s, q)), matches);
        q.offset = 150;
        q.limit = 100;
        // With 390 matches the slice from 150 to 250 lies well inside the list. It would shift if
        // each batch counted the offset for itself, or if skipped rows were counted.
        EXPECT_EQ(ids(list(s, q)), std::vector<int64_t>(matches.begin() + 150, matches.begin() + 250));
    });
}

}  // namespace
}  // namespace fen
