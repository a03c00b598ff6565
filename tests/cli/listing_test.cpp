#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/cli/listing.hpp"
#include "support/local_zone.hpp"

namespace fen::cli {
namespace {

using fen::LocalZone;

using json = nlohmann::json;

// Local times in a fixed zone, so the calendar cases do not depend on the machine's.
class Listing : public LocalZone {
protected:
    void SetUp() override {
        LocalZone::SetUp();
        zone("Europe/London");
    }
    // Milliseconds since the epoch of a London wall-clock time.
    static int64_t at(int year, int month, int day, int hour, int minute = 0) {
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_isdst = -1;
        return static_cast<int64_t>(std::mktime(&t)) * 1000;
    }
};

TEST_F(Listing, AgesInTheWordsOfTheWindows) {
    const int64_t now = at(2026, 12, 14, 15);  // a Monday
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {now + 5000, "just now"},
        {now - 44'000, "just now"},
        {now - 45'000, "1 min ago"},
        {now - 89'000, "1 min ago"},
        {now - 90'000, "2 min ago"},
        {now - 3'599'000, "60 min ago"},
        {now - 3'600'000, "1 h ago"},
        {now - 86'399'000, "24 h ago"},
        {at(2026, 12, 13, 14), "yesterday"},
        {at(2026, 12, 12, 9), "Sat"},
        {at(2026, 12, 8, 9), "Tue"},
        {at(2026, 12, 1, 9), "1 Dec"},
        {at(2025, 12, 24, 9), "24 Dec 2025"},
    };
    for (const auto& [when, words] : cases) EXPECT_EQ(relative_age(when, now), words) << when;
}

TEST_F(Listing, OneAlignedLinePerClipWithLockedAndMaskedAsShown) {
    const int64_t now = at(2026, 12, 14, 15);
    json rows = json::array({
        {{"id", 7}, {"kind", "link"}, {"preview", "https://example.com"}, {"usedAt", now - 120'000}, {"locked", false}},
        {{"id", 1204}, {"kind", "text"}, {"preview", ""}, {"usedAt", now}, {"locked", true}},
        {{"id", 33},
         {"kind", "number"},
         {"preview", "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022 (hidden)"},
         {"usedAt", at(2025, 12, 24, 9)},
         {"locked", false}},
    });
    EXPECT_EQ(list_lines(rows, now),
              "   7  link    2 min ago    https://example.com\n"
              "1204  text    just now     Locked\n"
              "  33  number  24 Dec 2025  \u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022 (hidden)\n");
    EXPECT_EQ(list_lines(json::array(), now), "");
}

// Escape sequences cannot drive the terminal and a right-to-left override cannot reverse a row:
// both show as marks where they stand.
TEST_F(Listing, ControlAndInvisibleCharactersReachTheTerminalOnlyAsMarks) {
    const int64_t now = 1'766'000'000'000;
    auto row = [&](const std::string& preview) {
        return json::array({{{"id", 1}, {"kind", "text"}, {"usedAt", now}, {"preview", preview}}});
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\x1b[31mred\x07\tb\x7f", "a\u241b[31mred\u2407\u2409b\u2421"},
        {"c1 \xc2\x9b" "2J end", "c1 \u27e8U+009B\u27e92J end"},
        {"invoice\u202egnp.exe", "invoice\u27e8U+202E\u27e9gnp.exe"},
        {"caf\xc3\xa9 \xe2\x80\xa2", "caf\xc3\xa9 \xe2\x80\xa2"},
    };
    for (const auto& [preview, shown] : cases) {
        EXPECT_EQ(list_lines(row(preview), now), "1  text    just now     " + shown + "\n") << preview;
    }
}

TEST_F(Listing, SyncStatusSaysWhereWhoWhenAndWhatWasPassedOver) {
    const int64_t now = at(2027, 1, 3, 12);
    EXPECT_EQ(sync_lines({{"on", false}}, now), "Sync is off\n");
    json status = {{"on", true},
                   {"folder", "/home/me/Sync"},
                   {"devices", json::array({{{"name", "desk\x1b[2J"}, {"lastHeard", now - 5 * 60000}}})},
                   {"waiting", nullptr},
                   {"lastError", "The sync folder /home/me/Sync can't be found"},
                   {"skipped", json::array({{{"file", "ab/1.fen"}, {"reason", "cut short or damaged"}}})}};
    EXPECT_EQ(sync_lines(status, now),
              "Sync is on: /home/me/Sync\n"
              "  desk\u241B[2J, last heard from 5 min ago\n"
              "Last error: The sync folder /home/me/Sync can't be found\n"
              "Skipped ab/1.fen: cut short or damaged\n");
    status["rejoin"] = "Another computer turned sync on at the same time. Enter the sync passphrase again to join it.";
    status["lastError"] = nullptr;
    status["skipped"] = json::array();
    EXPECT_EQ(sync_lines(status, now),
              "Sync is on: /home/me/Sync\n"
              "  desk\u241B[2J, last heard from 5 min ago\n"
              "Another computer turned sync on at the same time. Enter the sync passphrase again to join it. (in "
              "Fennimar's settings)\n");
}

}  // namespace
}  // namespace fen::cli
