#include <gtest/gtest.h>

#include "app/web_renewal.hpp"

namespace fen {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr WebRenewal::Limits kLimits{30'000, 48 * kMiB};

TEST(WebRenewal, RenewsOnlyAfterTheRestAndAboveTheFloorByTheGrowth) {
    WebRenewal renewal(kLimits);
    renewal.window_used(1'000);
    EXPECT_FALSE(renewal.renew_now(2'000, 100 * kMiB));  // the floor
    EXPECT_FALSE(renewal.renew_now(10'000, 200 * kMiB));  // grown, but not rested
    EXPECT_FALSE(renewal.renew_now(31'000, 147 * kMiB));  // rested, 1 MiB short
    EXPECT_TRUE(renewal.renew_now(31'000, 148 * kMiB));
}

TEST(WebRenewal, TheFloorIsTheLeastReadSinceThePagesLoaded) {
    WebRenewal renewal(kLimits);
    EXPECT_FALSE(renewal.renew_now(40'000, 120 * kMiB));
    EXPECT_FALSE(renewal.renew_now(41'000, 90 * kMiB));
    EXPECT_EQ(renewal.floor(), 90 * kMiB);
    EXPECT_TRUE(renewal.renew_now(42'000, 138 * kMiB));
    // A new process: what the old one held is no floor for it.
    renewal.pages_loaded();
    EXPECT_FALSE(renewal.renew_now(43'000, 150 * kMiB));
    EXPECT_EQ(renewal.floor(), 150 * kMiB);
}

TEST(WebRenewal, UsingAWindowStartsTheRestAgainAndTellsItsEndOnce) {
    WebRenewal renewal(kLimits);
    renewal.window_used(0);
    EXPECT_FALSE(renewal.rest_reached(29'999));
    EXPECT_TRUE(renewal.rest_reached(30'000));
    EXPECT_FALSE(renewal.rest_reached(90'000));
    renewal.window_used(100'000);
    EXPECT_FALSE(renewal.renew_now(101'000, 10 * kMiB));
    EXPECT_FALSE(renewal.renew_now(120'000, 500 * kMiB));
    EXPECT_FALSE(renewal.rest_reached(120'000));
    EXPECT_TRUE(renewal.rest_reached(130'000));
    EXPECT_TRUE(renewal.renew_now(130'000, 500 * kMiB));
}

TEST(WebRenewal, LimitsFromTheEnvironment) {
    struct Case {
        const char* setting;
        bool on;
        int64_t rest_ms;
        uint64_t growth;
    };
    const Case cases[] = {
        {nullptr, true, 30'000, 24 * kMiB},  {"", true, 30'000, 24 * kMiB},
        {"2,40", true, 2'000, 40 * kMiB},    {"0,0", true, 0, 0},
        {"off", false, 0, 0},                {"2", true, 30'000, 24 * kMiB},
        {"2,x", true, 30'000, 24 * kMiB},    {"-1,5", true, 30'000, 24 * kMiB},
        {"2,40,", true, 30'000, 24 * kMiB},
    };
    for (const auto& c : cases) {
        auto limits = web_renewal_limits(c.setting);
        ASSERT_EQ(limits.has_value(), c.on) << (c.setting ? c.setting : "(unset)");
        if (!limits) continue;
        EXPECT_EQ(limits->rest_ms, c.rest_ms) << (c.setting ? c.setting : "(unset)");
        EXPECT_EQ(limits->growth_bytes, c.growth) << (c.setting ? c.setting : "(unset)");
    }
}

}  // namespace
}  // namespace fen
