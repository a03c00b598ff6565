/*
 * Pins down how settings are defaulted, limited, turned into JSON and kept in the database. They
 * live as one JSON text in the `settings` table: write_settings() stores it, load_settings() reads
 * it back, and settings_from_json() decides whether a record is acceptable. clamp_settings()
 * brings values into range and is also called directly here, without a database. Tests that need
 * an odd or older record put it into the row with plain SQL, which goes round the clamping.
 */
#include <gtest/gtest.h>

#include "store/settings.hpp"
#include "store/store.hpp"
#include "support/temp_dir.hpp"

namespace fen {
namespace {

using json = nlohmann::json;

std::string stored_text(Db& db) {
    auto stmt = db.prepare("SELECT value FROM settings WHERE key = 'settings'");
    return *stmt->step() ? stmt->text(0) : std::string("<none>");
}

TEST(Settings, FreshDatabaseGivesDefaultsAndHasNoRow) {
    TempDir tmp;
    auto store = open_store(tmp.path());
    ASSERT_TRUE(store);
    EXPECT_EQ(load_settings((*store)->db), Settings{});
    // Checked after the load above, so it also shows that reading the defaults does not write
    // them.
    EXPECT_EQ(stored_text((*store)->db), "<none>");
}

TEST(Settings, StoredAsCompactJsonInKeyOrder) {
    TempDir tmp;
    auto store = open_store(tmp.path());
    ASSERT_TRUE(write_settings((*store)->db, Settings{}));
    // The whole text is compared, so a renamed key, a changed default, a moved field or added
    // white space fails here. A new setting has to be added to this string at its place in the
    // order.
    EXPECT_EQ(stored_text((*store)->db),
              R"({"shortcut":"Ctrl+Alt+V","autoPaste":true,"keepDays":30,"maxItems":5000,"captureImages":true,)"
              R"("imageLimitMb":20,"secretPolicy":"skip","excludedApps":["keepassxc","keepass2","1password",)"
              R"("bitwarden","enpass","seahorse","qtpass"],"paused":false,"startHidden":false,"launchAtLogin":false,)"
              R"("theme":"system","findTextInPictures":true,"textLanguages":["eng"],"ctrlShiftVApps":[],"keepSelectedText":false,"pastePlainText":false,"keepClipboard":true})");
}

TEST(Settings, DefaultExcludedAppsAreThePasswordManagersByTheirLinuxProgramNames) {
    // As the watcher reports a Linux program: the file name of its executable, lower case,
    // with no ".exe" that would make a Linux user read the list as not applying.
    EXPECT_EQ(Settings{}.excludedApps, (std::vector<std::string>{"keepassxc", "keepass2", "1password", "bitwarden",
                                                                 "enpass", "seahorse", "qtpass"}));
}

TEST(Settings, AStoredListOfProgramsIsLeftAsItIs) {
    TempDir tmp;
    auto store = open_store(tmp.path());
    Db& db = (*store)->db;
    // An earlier version's defaults, stored by a save before the defaults changed.
    ASSERT_TRUE(db.exec(
        R"(INSERT INTO settings(key, value) VALUES ('settings', '{"keepDays":7,"excludedApps":["KeePass.exe","KeePassXC.exe","1Password.exe","Bitwarden.exe"]}'))"));
    const std::vector<std::string> earlier = {"KeePass.exe", "KeePassXC.exe", "1Password.exe", "Bitwarden.exe"};
    EXPECT_EQ(load_settings(db).excludedApps, earlier);
    // Loading and saving again must not swap the list for the present defaults, nor change its
    // case or strip ".exe".
    ASSERT_TRUE(write_settings(db, load_settings(db)));
    EXPECT_EQ(load_settings(db).excludedApps, earlier);
    // An emptied list stays empty too.
    ASSERT_TRUE(db.exec(R"(UPDATE settings SET value = '{"excludedApps":[]}' WHERE key = 'settings')"));
    // An empty array is a value of its own; only a missing key reads as the default list.
    EXPECT_EQ(load_settings(db).excludedApps, std::vector<std::string>{});
}

TEST(Settings, RecognitionLanguagesKeepOnlyPackNames) {
    struct Case {
        std::vector<std::string> given;
        std::vector<std::string> stored;
    };
    // Bad names, empty ones and repeats are dropped and the order of the rest is kept. When
    // nothing is left the list falls back to "eng", and of ten good names the first eight stay.
    const Case cases[] = {
        {{"eng", "../../etc/passwd", "deu", "eng", "", "chi_sim"}, {"eng", "deu", "chi_sim"}},
        {{}, {"eng"}},
        {{"fr a", "*"}, {"eng"}},
        {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, {"a", "b", "c", "d", "e", "f", "g", "h"}},
    };
    for (const auto& c : cases) {
        Settings s;
        s.textLanguages = c.given;
        EXPECT_EQ(clamp_settings(s).textLanguages, c.stored);
    }
    EXPECT_TRUE(Settings{}.findTextInPictures);
}

TEST(Settings, ClampingOnWrite) {
    struct Case {
        uint32_t keep, max, limit;
        uint32_t keep_out, max_out, limit_out;
    };
    // Columns are the three inputs, then the three results. keepDays is cut at 3650 and 0 stays 0;
    // maxItems is held to 50 through 100000, imageLimitMb to 1 through 200. So {5000, 0, 0}
    // becomes {3650, 50, 1}, and values on a limit pass unchanged.
    for (auto c : std::vector<Case>{{5000, 0, 0, 3650, 50, 1},
                                    {0, 10, 201, 0, 50, 200},
                                    {3650, 50, 200, 3650, 50, 200},
                                    {1, 51, 1, 1, 51, 1},
                                    {30, 250000, 20, 30, 100000, 20}}) {
        Settings s;
        s.keepDays = c.keep;
        s.maxItems = c.max;
        s.imageLimitMb = c.limit;
        Settings out = clamp_settings(s);
        EXPECT_EQ(out.keepDays, c.keep_out);
        EXPECT_EQ(out.maxItems, c.max_out);
        EXPECT_EQ(out.imageLimitMb, c.limit_out);
    }
    Settings s;
    // The names are matched with their case: "Mask" and "Dark" are unknown words and fall back to
    // the defaults, while "mask" and "light" below are kept.
    s.secretPolicy = "Mask";
    s.theme = "Dark";
    EXPECT_EQ(clamp_settings(s).secretPolicy, "skip");
    EXPECT_EQ(clamp_settings(s).theme, "system");
    s.secretPolicy = "mask";
    s.theme = "light";
    EXPECT_EQ(clamp_settings(s).secretPolicy, "mask");
    EXPECT_EQ(clamp_settings(s).theme, "light");
}

TEST(Settings, ExcludedAppsTrimmedEmptiesDroppedCappedAtAHundred) {
    Settings s;
    // The no-break space is trimmed like an ordinary one. Unlike the language list, this one keeps
    // repeats, and the case of a name is left alone.
    s.excludedApps = {"  KeePass.exe\u00A0", "", " \t ", "a", "a"};
    EXPECT_EQ(clamp_settings(s).excludedApps, (std::vector<std::string>{"KeePass.exe", "a", "a"}));
    s.excludedApps.clear();
    for (int i = 0; i < 150; ++i) s.excludedApps.push_back("app" + std::to_string(i));
    auto out = clamp_settings(s).excludedApps;
    ASSERT_EQ(out.size(), 100u);
    // The first hundred are kept, app0 to app99, and the later ones are cut off.
    EXPECT_EQ(out.back(), "app99");
}

TEST(Settings, CtrlShiftVAppsAreKeptLikeTheExcludedProgramsAndStartEmpty) {
    EXPECT_EQ(Settings{}.ctrlShiftVApps, std::vector<std::string>{});
    EXPECT_FALSE(Settings{}.keepSelectedText);
    Settings s;
    s.ctrlShiftVApps = {"  Emacs\u00A0", "", " \t ", "kitty", "kitty"};
    EXPECT_EQ(clamp_settings(s).ctrlShiftVApps, (std::vector<std::string>{"Emacs", "kitty", "kitty"}));
    s.ctrlShiftVApps.clear();
    for (int i = 0; i < 150; ++i) s.ctrlShiftVApps.push_back("term" + std::to_string(i));
    auto out = clamp_settings(s).ctrlShiftVApps;
    ASSERT_EQ(out.size(), 100u);
    EXPECT_EQ(out.back(), "term99");
}

TEST(Settings, NewKeysRoundTripAndAnEarlierRecordWithoutThemReadsTheirDefaults) {
    TempDir tmp;
    auto store = open_store(tmp.path());
    Db& db = (*store)->db;
    Settings s;
    // All four fields are set to something other than their defaults, so one lost in writing or
    // reading makes the comparison below fail.
    s.ctrlShiftVApps = {"Emacs", "Xfce4-terminal"};
    s.keepSelectedText = true;
    s.pastePlainText = true;
    s.keepClipboard = false;
    ASSERT_TRUE(write_settings(db, s));
    EXPECT_EQ(load_settings(db), s);
    // A record saved before these keys existed.
    ASSERT_TRUE(db.exec(R"(UPDATE settings SET value = '{"keepDays":7,"theme":"dark"}' WHERE key = 'settings')"));
    EXPECT_EQ(load_settings(db).ctrlShiftVApps, std::vector<std::string>{});
    EXPECT_FALSE(load_settings(db).keepSelectedText);
    EXPECT_FALSE(load_settings(db).pastePlainText);
    EXPECT_TRUE(load_settings(db).keepClipboard);
    // 7 and not the default 30: the record was really read, and the values above are not the
    // result of falling back to defaults as a whole.
    EXPECT_EQ(load_settings(db).keepDays, 7u);
}

TEST(Settings, ReadingRules) {
    // json::parse() throws on malformed text, so each string given here must be valid JSON; the
    // rules under test concern its shape and types.
    auto read = [](const char* text) { return settings_from_json(json::parse(text)); };
    auto missing = read(R"({"keepDays": 7, "unknown": [1]})");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->keepDays, 7u);
    EXPECT_EQ(missing->maxItems, 5000u);
    // One wrong value refuses the whole record, not just its key. The number cases are negative,
    // fractional and 4294967296, which is one more than a uint32_t holds; the others have the
    // wrong JSON type, down to a single bad element in a list.
    for (const char* bad : {R"({"keepDays": -1})", R"({"keepDays": 1.5})", R"({"maxItems": 4294967296})",
                            R"({"theme": null})", R"({"paused": "true"})", R"({"excludedApps": ["a", 1]})",
                            R"({"shortcut": 5})", R"([])", R"({"ctrlShiftVApps": "kitty"})",
                            R"({"ctrlShiftVApps": [null]})", R"({"keepSelectedText": 1})"}) {
        EXPECT_FALSE(read(bad)) << bad;
    }
    // Reading checks only that the number fits its type. This one is far above the 100000 that
    // clamp_settings() allows, yet comes back unchanged.
    auto biggest = read(R"({"maxItems": 4294967295})");
    ASSERT_TRUE(biggest);
    EXPECT_EQ(biggest->maxItems, 4294967295u);
}

TEST(Settings, UnreadableStoredRowGivesEveryDefault) {
    TempDir tmp;
    auto store = open_store(tmp.path());
    Db& db = (*store)->db;
    // The bad keepDays takes the valid `paused` down with it: the result is all defaults, not a
    // mixture.
    ASSERT_TRUE(db.exec(R"(INSERT INTO settings(key, value) VALUES ('settings', '{"keepDays": -3, "paused": true}'))"));
    EXPECT_EQ(load_settings(db), Settings{});
    ASSERT_TRUE(db.exec(R"(UPDATE settings SET value = 'not json' WHERE key = 'settings')"));
    EXPECT_EQ(load_settings(db), Settings{});
    ASSERT_TRUE(db.exec(R"(UPDATE settings SET value = '{"paused": true}' WHERE key = 'settings')"));
    // The same `paused` value is honoured once the rest of the record is readable.
    EXPECT_TRUE(load_settings(db).paused);
}

}  // namespace
}  // namespace fen
