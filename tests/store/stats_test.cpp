#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "store/stats.hpp"
#include "support/test_app.hpp"

namespace fen {
namespace {

// 2025-12-06 05:46:40 UTC; local midnight (UTC here) was 1'764'979'200'000.
constexpr int64_t kNow = 1'765'000'000'000;
constexpr int64_t kMidnight = 1'764'979'200'000;

class Stats : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) saved_tz_ = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override {
        saved_tz_ ? ::setenv("TZ", saved_tz_->c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }

    TestApp t{kNow};

    void add_clip(const char* kind, int64_t created_at, int64_t bytes, bool pinned = false, bool sealed = false) {
        t.with_store([&](Store& s) {
            auto stmt = s.db.prepare(
                "INSERT INTO clips(kind, text, cipher, hash, created_at, used_at, bytes, pinned) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
            stmt->bind(1, kind);
            if (sealed) {
                stmt->bind_null(2).bind_blob(3, std::vector<uint8_t>(48, 1));
            } else {
                stmt->bind(2, "x").bind_null(3);
            }
            stmt->bind(4, "t:" + std::to_string(++clips_)).bind(5, created_at).bind(6, kNow).bind(7, bytes);
            stmt->bind(8, int64_t{pinned});
            ASSERT_TRUE(stmt->run());
        });
    }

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
    EXPECT_EQ(stats_text(), R"({"total":0,"today":0,"pinned":0,"byKind":[],"bytes":0})");
}

TEST_F(Stats, CountsKindsPinsBytesAndTodaysFirstCaptures) {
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

TEST_F(Stats, ADatabaseFailurePassesItsTextOn) {
    t.with_store([](Store& s) { ASSERT_TRUE(s.db.exec("DROP TABLE clips")); });
    auto r = t.with_store([](Store& s) { return stats(s, kNow); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "no such table: clips");
}

}  // namespace
}  // namespace fen
