/*
 * Checks the history figures that stats() gives: totals, today's captures, pins, clips by kind and
 * bytes. These come from counts kept beside the `clips` table, so the main test changes the
 * history step by step and compares stats() with scanned_stats(), which counts the rows afresh.
 * Other tests rebuild missing counts by reopening the database, look at the query plans and make a
 * query fail. "Today" starts at local midnight, so the fixture fixes the time zone and the tests
 * choose times around kMidnight.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "capture/capture.hpp"
#include "capture/picture_capture.hpp"
#include "capture/retention.hpp"
#include "store/clip_delete.hpp"
#include "store/clip_ops.hpp"
#include "store/stats.hpp"
#include "support/test_app.hpp"
#include "vault_lifecycle/vault_history.hpp"

namespace fen {
namespace {

// 2025-12-06 05:46:40 UTC; local midnight (UTC here) was 1'764'979'200'000.
constexpr int64_t kNow = 1'765'000'000'000;
// 20,800,000 ms before kNow, which is 5 h 46 min 40 s.
constexpr int64_t kMidnight = 1'764'979'200'000;

// Runs each test in UTC and puts the caller's time zone back afterwards. Rows can be made by
// add_clip(), which writes to the table directly, or by the capture functions through `t`.
class Stats : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string before setenv(), which may invalidate the pointer getenv() gave. If
        // TZ was not set, saved_tz_ stays empty and TearDown() unsets the variable again.
        if (const char* tz = std::getenv("TZ")) saved_tz_ = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override {
        saved_tz_ ? ::setenv("TZ", saved_tz_->c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }

    TestApp t{kNow};

    // Inserts a row without going through capture, so kind, time and size can be chosen freely.
    // used_at is kNow for each row, which shows that "today" goes by created_at.
    void add_clip(const char* kind, int64_t created_at, int64_t bytes, bool pinned = false, bool sealed = false) {
        t.with_store([&](Store& s) {
            auto stmt = s.db.prepare(
                "INSERT INTO clips(kind, text, cipher, hash, created_at, used_at, bytes, pinned) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
            stmt->bind(1, kind);
            if (sealed) {
                // Filler in the form of a sealed row: `text` is NULL and `cipher` is set. Its 48
                // bytes do not have to agree with `bytes`, which is the figure that is summed.
                stmt->bind_null(2).bind_blob(3, std::vector<uint8_t>(48, 1));
            } else {
                stmt->bind(2, "x").bind_null(3);
            }
            // The counter gives each row of a test its own hash: "t:1", "t:2" and so on.
            stmt->bind(4, "t:" + std::to_string(++clips_)).bind(5, created_at).bind(6, kNow).bind(7, bytes);
            stmt->bind(8, int64_t{pinned});
            ASSERT_TRUE(stmt->run());
        });
    }

    // On an error this records a failure and returns an empty string, so the caller's comparison
    // fails too, without reading a result that is not there.
    std::string stats_text() {
        return t.with_store([](Store& s) {
            auto r = stats(s, kNow);
            EXPECT_TRUE(r);
            return r ? r->dump() : std::string();
        });
    }

private:
    std::optional<std::string> saved_tz_;
    int clips_ = 0;
};

TEST_F(Stats, AnEmptyStoreCountsNothing) {
    // A kind without clips is left out of byKind, not listed with a zero.
    EXPECT_EQ(stats_text(), R"({"total":0,"today":0,"pinned":0,"byKind":[],"bytes":0})");
}

TEST_F(Stats, CountsKindsPinsBytesAndTodaysFirstCaptures) {
    // Exactly midnight already counts as today. Of the six clips four do: the two texts from
    // midnight on and both images. The bytes add up as 10 + 20 + 30 + 1000 + 2000 + 7 = 3067.
    add_clip("text", kMidnight, 10);
    add_clip("text", kMidnight + 1, 20, true);
    // Captured before midnight and copied again today: not one of today's.
    add_clip("text", kMidnight - 1, 30);
    add_clip("image", kNow, 1000, true);
    add_clip("image", kNow - 1, 2000, false, true);
    add_clip("link", 5, 7, false, true);
    EXPECT_EQ(stats_text(),
              R"({"total":6,"today":4,"pinned":2,"byKind":[["text",3],["image",2],["link",1]],"bytes":3067})");
}

// The figures as the full scans over `clips` give them, to hold the kept counts against.
std::string scanned_stats(Store& s, int64_t midnight) {
    auto number = [&](const char* sql) {
        auto stmt = s.db.prepare(sql);
        EXPECT_TRUE(stmt);
        // Bound only where the query has the parameter; SQLite reports an error for binding one
        // that does not exist.
        if (std::string_view(sql).find("?1") != std::string_view::npos) stmt->bind(1, midnight);
        auto row = stmt->step();
        EXPECT_TRUE(row && *row);
        return stmt->int64(0);
    };
    // ordered_json keeps the order of insertion. The results are compared as text, so the keys
    // must be added in the order stats() uses.
    nlohmann::ordered_json result;
    result["total"] = number("SELECT COUNT(*) FROM clips");
    result["today"] = number("SELECT COUNT(*) FROM clips WHERE created_at >= ?1");
    result["pinned"] = number("SELECT COUNT(*) FROM clips WHERE pinned = 1");
    auto kinds = s.db.prepare("SELECT kind, COUNT(*) FROM clips GROUP BY kind ORDER BY COUNT(*) DESC");
    result["byKind"] = nlohmann::ordered_json::array();
    while (kinds->step().value_or(false)) result["byKind"].push_back({kinds->text(0), kinds->int64(1)});
    // SUM over no rows is NULL; COALESCE turns it into the 0 expected for an empty history.
    result["bytes"] = number("SELECT COALESCE(SUM(bytes), 0) FROM clips");
    return result.dump();
}

// Four bytes per pixel, all of the same value. Widening the first factor makes the whole product a
// size_t.
Picture solid_picture(uint32_t width, uint32_t height, uint8_t shade) {
    return Picture{width, height, std::vector<uint8_t>(size_t{width} * height * 4, shade)};
}

// Every way the history changes, each followed by the same figures from the kept counts as
// from scanning the whole table: captures of every kind (some before midnight), pictures,
// pins, deletion, clearing, retention, the vault turned on (sealed rows) and off again.
TEST_F(Stats, KeptCountsGiveTheFiguresOfAFullScanThroughEveryChange) {
    // The time at which check() takes the figures. It is captured by reference, so setting it
    // later moves the following checks.
    int64_t now = kNow;
    auto check = [&](const char* after) {
        // capture_at() leaves the clock at the time of its capture, so each check first puts it
        // back to `now`.
        t.clock.fix(now);
        std::string kept = t.with_store([&](Store& s) { return stats(s, now)->dump(); });
        // Whole days after kNow, in UTC.
        std::string scanned = t.with_store([&](Store& s) { return scanned_stats(s, kMidnight + (now - kNow)); });
        EXPECT_EQ(kept, scanned) << "after " << after;
    };
    // Sets the clock because capture_text() is given no time. The text must be new to the history,
    // since a repeated one gives Refreshed instead of Stored.
    auto capture_at = [&](int64_t at, const std::string& text) {
        t.clock.fix(at);
        EXPECT_EQ(capture_text(*t.app, text, std::nullopt), Outcome::Stored) << text;
    };
    auto ids_of = [&](const char* sql) {
        return t.with_store([&](Store& s) {
            std::vector<int64_t> ids;
            auto stmt = s.db.prepare(sql);
            while (stmt->step().value_or(false)) ids.push_back(stmt->int64(0));
            return ids;
        });
    };

    check("nothing");
    // The first two fall before midnight. The third falls exactly on it and counts as today,
    // because the comparison is >=.
    capture_at(kMidnight - 5000, "yesterday's plain words");
    capture_at(kMidnight - 4000, "https://example.org/page");
    capture_at(kMidnight, "someone@example.org");
    capture_at(kMidnight + 1, "#ff8800");
    capture_at(kNow - 10, "12345");
    capture_at(kNow - 9, "/usr/share/doc");
    capture_at(kNow - 8, "more plain words today");
    capture_at(kNow - 7, "https://example.org/other");
    t.clock.fix(kNow - 6);
    ASSERT_EQ(capture_picture(*t.app, solid_picture(30, 20, 7), std::nullopt), Outcome::Stored);
    check("captures (text and link tie at two)");

    // The same text again only moves used_at: still yesterday's first capture.
    t.clock.fix(kNow - 5);
    EXPECT_EQ(capture_text(*t.app, "yesterday's plain words", std::nullopt), Outcome::Refreshed);
    check("a refresh");

    {
        auto ids = ids_of("SELECT id FROM clips WHERE kind IN ('text', 'image')");
        ASSERT_TRUE(t.with_store([&](Store& s) { return pin_clips(s, ids, true); }));
    }
    {
        // The image was pinned in the step before; pinning it again must not raise the pinned
        // count a second time.
        auto ids = ids_of("SELECT id FROM clips WHERE kind = 'image'");
        ASSERT_TRUE(t.with_store([&](Store& s) { return pin_clips(s, ids, true); }));
    }
    check("pins (one pinned twice)");
    {
        auto ids = ids_of("SELECT id FROM clips WHERE kind = 'image'");
        ASSERT_TRUE(t.with_store([&](Store& s) { return pin_clips(s, ids, false); }));
    }
    check("an unpin");

    {
        // Removes one of the two links, so the count for a kind goes down without reaching zero.
        auto ids = ids_of("SELECT id FROM clips WHERE kind = 'link' LIMIT 1");
        ASSERT_TRUE(t.with_store([&](Store& s) { return delete_clip_rows(s, ids); }));
    }
    check("a deletion");

    t.use_cheapest_vault_costs();
    ASSERT_TRUE(test::enable(t));
    check("turning the vault on");
    capture_at(kNow - 3, "a sealed text of today");
    capture_at(kNow - 2, "https://example.org/sealed");
    t.clock.fix(kNow - 1);
    ASSERT_EQ(capture_picture(*t.app, solid_picture(40, 20, 9), std::nullopt), Outcome::Stored);
    check("sealed captures");
    ASSERT_TRUE(test::lock(t));
    check("locking");
    ASSERT_TRUE(test::unlock(t));
    ASSERT_TRUE(test::disable(t));
    check("turning the vault off");

    // A shift by whole days keeps the time of day, so check() can move kMidnight by the same
    // amount. Twenty days is well past the keepDays of 7 set below.
    now = kNow + 20 * 86'400'000;
    t.with_store([&](Store& s) {
        Settings settings;
        settings.keepDays = 7;
        ASSERT_TRUE(write_settings(s.db, settings));
    });
    t.clock.fix(now);
    // Had the pass done nothing, the check after it would only compare an unchanged table.
    EXPECT_GT(retention_pass(*t.app), 0);
    check("retention, days later");

    // Back to the first day, with a new capture, so there is at least one row for clear_history()
    // to remove.
    now = kNow;
    capture_at(kNow, "after retention");
    ASSERT_TRUE(t.with_store([&](Store& s) { return clear_history(s, true); }));
    check("clearing everything");
}

// A database written before the counts existed gets them on its next open, from its rows.
TEST_F(Stats, ADatabaseWithoutCountsGetsThemOnOpen) {
    add_clip("text", kMidnight, 10);
    add_clip("link", kMidnight - 1, 20, true);
    add_clip("link", kNow, 30, false, true);
    t.with_store([](Store& s) {
        // Removes the count table, its three triggers and the index on created_at, while the clips
        // inserted above stay.
        ASSERT_TRUE(s.db.exec("DROP TABLE clip_counts; DROP TRIGGER clip_counts_ai; DROP TRIGGER clip_counts_ad; "
                              "DROP TRIGGER clip_counts_au; DROP INDEX clips_created;"));
    });
    // A second store on the same directory; opening it has to restore what was dropped and count
    // the existing rows: three clips, two of them from today, 10 + 20 + 30 bytes.
    auto reopened = open_store(t.data_dir());
    ASSERT_TRUE(reopened) << reopened.error().text;
    auto kept = stats(**reopened, kNow);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->dump(), R"({"total":3,"today":2,"pinned":1,"byKind":[["link",2],["text",1]],"bytes":60})");
    // A later open finds the counts and leaves them as they are.
    add_clip("text", kNow, 5);
    auto again = open_store(t.data_dir());
    ASSERT_TRUE(again);
    EXPECT_EQ(stats(**again, kNow)->dump(), scanned_stats(**again, kMidnight));
}

TEST_F(Stats, TheQueriesReadTheCountsAndTodaysRangeOfTheIndex) {
    auto plan = [&](const std::string& sql) {
        return t.with_store([&](Store& s) {
            auto stmt = s.db.prepare("EXPLAIN QUERY PLAN " + sql);
            // Column 3 of EXPLAIN QUERY PLAN holds the description of a step; the steps are joined
            // with ";" after each.
            std::string details;
            while (stmt->step().value_or(false)) details += stmt->text(3) + ";";
            return details;
        });
    };
    // The SQL is written out here, so a change to the queries in stats() must be repeated by hand.
    // SEARCH with a covering index means that only entries from midnight on are read, and the
    // table itself is not touched.
    EXPECT_EQ(plan("SELECT COUNT(*) FROM clips WHERE created_at >= ?1"),
              "SEARCH clips USING COVERING INDEX clips_created (created_at>?);");
    // Reads the count table and not `clips`. At equal counts kind DESC decides, which puts "text"
    // before "link".
    EXPECT_EQ(plan("SELECT kind, clips FROM clip_counts WHERE clips > 0 ORDER BY clips DESC, kind DESC"),
              "SCAN clip_counts;USE TEMP B-TREE FOR ORDER BY;");
}

TEST_F(Stats, ADatabaseFailurePassesItsTextOn) {
    // The separate count table remains, so the error has to come from a query that reads `clips`
    // itself.
    t.with_store([](Store& s) { ASSERT_TRUE(s.db.exec("DROP TABLE clips")); });
    auto r = t.with_store([](Store& s) { return stats(s, kNow); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "no such table: clips");
}

}  // namespace
}  // namespace fen
