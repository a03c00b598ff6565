/*
 * Runs retention_pass on a fresh app for each test and checks which clips remain, what count it
 * returns, and whether it sends an event or rebuilds the tray menu. A test writes limits to the
 * stored settings, adds clips with chosen times, then runs the pass against a fixed clock. Age is
 * measured from the last use and the 15-minute life of sensitive clips from their creation; a clip
 * exactly at either cut-off stays. Pinned clips and clips in a folder are exempt. Picture files go
 * later, at the erasure.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "capture/picture_capture.hpp"
#include "capture/retention.hpp"
#include "store/erasure.hpp"
#include "support/test_app.hpp"

namespace fen {
namespace {

constexpr int64_t kNow = 1'765'000'000'000;
constexpr int64_t kMinute = 60'000;

// The defaults describe a clip that was just used, is not sensitive or pinned and lies in no
// folder. A test names just the fields it changes, in this order, as designated initializers
// require.
struct ClipFields {
    int64_t created_at = kNow;
    int64_t used_at = kNow;
    bool sensitive = false;
    bool pinned = false;
    std::optional<int64_t> folder = std::nullopt;
};

// A fixture over a fresh app whose stored settings and clips each test sets up directly.
class Retention : public ::testing::Test {
protected:
    TestApp t{kNow};
    int refreshes = 0;

    void SetUp() override {
        // Replaces the tray menu's builder with a counter, so refreshes tells how often the menu
        // was rebuilt.
        t.shell.build_menu = [this] { return nlohmann::json(++refreshes); };
    }

    void store_limits(uint32_t keep_days, uint32_t max_items) {
        t.with_store([&](Store& s) {
            Settings settings;
            settings.keepDays = keep_days;
            settings.maxItems = max_items;
            ASSERT_TRUE(write_settings(s.db, settings));
        });
    }

    int64_t add_clip(const ClipFields& clip) {
        return t.with_store([&](Store& s) {
            auto stmt = s.db.prepare(
                "INSERT INTO clips(kind, text, preview, hash, created_at, used_at, sensitive, pinned, folder_id) "
                "VALUES ('text', 'x', 'x', ?1, ?2, ?3, ?4, ?5, ?6)");
            // The counter gives each clip its own hash, so that clips with equal text are still
            // separate rows.
            stmt->bind(1, "t:" + std::to_string(next_hash_++))
                .bind(2, clip.created_at)
                .bind(3, clip.used_at)
                .bind(4, int64_t{clip.sensitive})
                .bind(5, int64_t{clip.pinned});
            if (clip.folder) {
                stmt->bind(6, *clip.folder);
            } else {
                stmt->bind_null(6);
            }
            EXPECT_TRUE(stmt->run());
            return s.db.last_insert_rowid();
        });
    }

    int64_t add_folder() {
        return t.with_store([&](Store& s) {
            EXPECT_TRUE(s.db.exec("INSERT INTO folders(name, color, position) VALUES ('Work', '#FFE45C', 1)"));
            return s.db.last_insert_rowid();
        });
    }

    bool exists(int64_t id) {
        return t.with_store([&](Store& s) {
            auto stmt = s.db.prepare("SELECT COUNT(*) FROM clips WHERE id = ?1");
            stmt->bind(1, id);
            EXPECT_TRUE(*stmt->step());
            return stmt->int64(0) == 1;
        });
    }

private:
    int next_hash_ = 0;
};

TEST_F(Retention, ClipsUnusedLongerThanKeepDaysGoUnlessPinnedOrFiled) {
    store_limits(30, 5000);
    int64_t folder = add_folder();
    // One day past the limit of 30. The count limit of 5000 is out of reach, so age alone decides
    // here.
    int64_t old = kNow - 31 * kDayMs;
    int64_t stale = add_clip({.created_at = old, .used_at = old});
    int64_t pinned = add_clip({.created_at = old, .used_at = old, .pinned = true});
    int64_t filed = add_clip({.created_at = old, .used_at = old, .folder = folder});
    // Age counts from the last use, so an old clip copied again recently stays.
    int64_t reused = add_clip({.created_at = old, .used_at = kNow - 29 * kDayMs});
    // Exactly at the limit is not yet over it, so this clip stays.
    int64_t exactly_30_days = add_clip({.created_at = old, .used_at = kNow - 30 * kDayMs});

    EXPECT_EQ(retention_pass(*t.app), 1);
    EXPECT_FALSE(exists(stale));
    EXPECT_TRUE(exists(pinned));
    EXPECT_TRUE(exists(filed));
    EXPECT_TRUE(exists(reused));
    EXPECT_TRUE(exists(exactly_30_days));
    EXPECT_EQ(t.events.take_names(), std::vector<std::string>{"clips-changed"});
    EXPECT_EQ(refreshes, 1);
}

TEST_F(Retention, KeepDaysZeroDeletesNothingForItsAge) {
    store_limits(0, 5000);
    // One millisecond after the epoch is far past an ordinary limit in days, so its survival shows
    // that 0 turns the age rule off.
    int64_t ancient = add_clip({.created_at = 1, .used_at = 1});
    EXPECT_EQ(retention_pass(*t.app), 0);
    EXPECT_TRUE(exists(ancient));
}

TEST_F(Retention, OnlyTheMaxItemsMostRecentlyUsedUnexemptClipsRemain) {
    store_limits(30, 50);
    std::vector<int64_t> unexempt;
    // Clip 0 was used 60 minutes ago and clip 59 one minute ago, so with room for 50 the ten
    // oldest, 0 to 9, must go. They share one created_at, so the order comes from used_at.
    for (int i = 0; i < 60; ++i) unexempt.push_back(add_clip({.used_at = kNow - (60 - i) * kMinute}));
    // Pinned clips are older than all of them and do not count towards the limit.
    std::vector<int64_t> pinned;
    for (int i = 0; i < 10; ++i) pinned.push_back(add_clip({.used_at = kNow - kDayMs, .pinned = true}));

    EXPECT_EQ(retention_pass(*t.app), 10);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(exists(unexempt[i]), i >= 10) << "clip " << i;
    for (int64_t id : pinned) EXPECT_TRUE(exists(id));
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 60);

    // The history is within its limit now: the next pass deletes nothing.
    t.events.take();
    EXPECT_EQ(retention_pass(*t.app), 0);
}

TEST_F(Retention, SensitiveClipsExpireFifteenMinutesAfterFirstCapture) {
    store_limits(30, 5000);
    int64_t folder = add_folder();
    int64_t recent_used = kNow - kMinute;
    int64_t at_14 = add_clip({.created_at = kNow - 14 * kMinute, .used_at = recent_used, .sensitive = true});
    // Exactly 15 minutes is still within the allowed life; 16 is past it.
    int64_t at_15 = add_clip({.created_at = kNow - 15 * kMinute, .used_at = recent_used, .sensitive = true});
    // Copying it again a minute ago moved used_at but does not extend its life.
    int64_t at_16 = add_clip({.created_at = kNow - 16 * kMinute, .used_at = recent_used, .sensitive = true});
    int64_t pinned = add_clip({.created_at = kNow - 60 * kMinute, .used_at = recent_used, .sensitive = true, .pinned = true});
    int64_t filed = add_clip({.created_at = kNow - 60 * kMinute, .used_at = recent_used, .sensitive = true, .folder = folder});
    int64_t plain = add_clip({.created_at = kNow - 60 * kMinute, .used_at = recent_used});

    EXPECT_EQ(retention_pass(*t.app), 1);
    EXPECT_TRUE(exists(at_14));
    EXPECT_TRUE(exists(at_15));
    EXPECT_FALSE(exists(at_16));
    EXPECT_TRUE(exists(pinned));
    EXPECT_TRUE(exists(filed));
    EXPECT_TRUE(exists(plain));

    // The clock moves on: the 14-minute clip is 16 minutes old at a later pass.
    t.clock.fix(kNow + 2 * kMinute);
    EXPECT_EQ(retention_pass(*t.app), 2);
    EXPECT_FALSE(exists(at_14));
    EXPECT_FALSE(exists(at_15));
    EXPECT_TRUE(exists(pinned));
    EXPECT_TRUE(exists(filed));
}

TEST_F(Retention, APassThatDeletesNothingSendsNoEventAndLeavesTheTrayAlone) {
    store_limits(30, 5000);
    add_clip({});
    add_clip({.created_at = kNow - 10 * kMinute, .sensitive = true});
    EXPECT_EQ(retention_pass(*t.app), 0);
    EXPECT_TRUE(t.events.take().empty());
    EXPECT_EQ(refreshes, 0);
}

TEST_F(Retention, AClipSelectedByEveryRuleIsDeletedAndCountedOnce) {
    store_limits(30, 1);
    int64_t old = kNow - 40 * kDayMs;
    int64_t keep = add_clip({});
    // 40 days without use is over the 30-day limit, its creation is past the 15 minutes, and with
    // room for one clip it ranks second. Three matches must still give a count of 1.
    int64_t doomed = add_clip({.created_at = old, .used_at = old, .sensitive = true});

    EXPECT_EQ(retention_pass(*t.app), 1);
    EXPECT_TRUE(exists(keep));
    EXPECT_FALSE(exists(doomed));
    EXPECT_EQ(t.events.take_names(), std::vector<std::string>{"clips-changed"});
}

TEST_F(Retention, SettingsAreReadFromTheStoredRowAtEveryPass) {
    store_limits(0, 5000);
    int64_t old = add_clip({.created_at = kNow - 100 * kDayMs, .used_at = kNow - 100 * kDayMs});
    EXPECT_EQ(retention_pass(*t.app), 0);
    // The same app goes on running, and the next pass has to apply the new 90 days to a clip
    // unused for 100.
    store_limits(90, 5000);
    EXPECT_EQ(retention_pass(*t.app), 1);
    EXPECT_FALSE(exists(old));
}

TEST_F(Retention, DeletingAPictureClipRemovesItsFiles) {
    store_limits(30, 5000);
    Picture picture{4, 3, std::vector<uint8_t>(4 * 3 * 4, 200)};
    ASSERT_EQ(capture_picture(*t.app, picture, std::nullopt), Outcome::Stored);
    auto files = [&] {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(t.data_dir() / "images")) {
            n += entry.is_regular_file();
        }
        return n;
    };
    ASSERT_EQ(files(), 2);

    // Moves the last use to the epoch, because capture stored the clip with the current time and
    // the age rule would keep it.
    t.with_store([](Store& s) { ASSERT_TRUE(s.db.exec("UPDATE clips SET used_at = 0")); });
    EXPECT_EQ(retention_pass(*t.app), 1);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 0);
    // Retention's deletions are erased from the next step of the erasure on.
    auto step = t.with_store([&](Store& s) { return erase_step(s, t.clock.now_ms()); });
    ASSERT_TRUE(step);
    // More means that work remains after one step; erase_everything_now then finishes it, and the
    // files are counted after that.
    EXPECT_EQ(step->state, ErasureStep::State::More);
    t.with_store([](Store& s) { EXPECT_TRUE(erase_everything_now(s)); });
    EXPECT_EQ(files(), 0);
}

TEST_F(Retention, AFailingSelectionAbandonsThePassSilently) {
    store_limits(30, 5000);
    add_clip({.created_at = 1, .used_at = 1});
    // The selection needs the sensitive column, so it fails once that is renamed. The clip is old
    // enough to go, so its survival shows that the pass gave up instead of deleting by the
    // remaining rules.
    t.with_store([](Store& s) { ASSERT_TRUE(s.db.exec("ALTER TABLE clips RENAME COLUMN sensitive TO gone")); });
    EXPECT_EQ(retention_pass(*t.app), 0);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 1);
    EXPECT_TRUE(t.events.take().empty());
}

}  // namespace
}  // namespace fen
