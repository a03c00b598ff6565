/*
 * Keeps the user's settings as one JSON text in the settings table, under the key "settings".
 * Saving runs clamp_settings, then settings_to_json, then an insert that replaces the earlier row.
 * Loading parses that text and hands it to settings_from_json, which checks types but not ranges,
 * so the limits take effect on the way in and not on the way out. When loading fails at some step,
 * the result is a default Settings instead of an error.
 */
#include "store/settings.hpp"

#include <algorithm>
#include <limits>

#include "base/text.hpp"

namespace fen {

namespace {

using json = nlohmann::json;

Error wrong_type(const char* key) { return Error{std::string("invalid type for settings key `") + key + "`"}; }

// Like the other readers below, leaves out untouched when the key is absent or has the wrong type.
// The caller passes a field that already holds its default, so an absent key keeps that default.
Status read_bool(const json& obj, const char* key, bool& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return {};
    if (!it->is_boolean()) return tl::unexpected(wrong_type(key));
    out = it->get<bool>();
    return {};
}

Status read_u32(const json& obj, const char* key, uint32_t& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return {};
    // Parsed text holds non-negative integers as unsigned; values built in code may hold them
    // as signed.
    if (it->is_number_integer()) {
        // A parsed 30 is unsigned and passes; 4294967296 is one too large and fails; -1 is signed
        // and fails the test against 0. After this check the cast to 32 bits cannot lose anything.
        bool fits = it->is_number_unsigned() ? it->get<uint64_t>() <= std::numeric_limits<uint32_t>::max()
                                             : it->get<int64_t>() >= 0 &&
                                                   it->get<int64_t>() <= std::numeric_limits<uint32_t>::max();
        if (!fits) return tl::unexpected(wrong_type(key));
        out = static_cast<uint32_t>(it->get<int64_t>());
        return {};
    }
    // Negative and written-with-a-point numbers are not counts.
    return tl::unexpected(wrong_type(key));
}

Status read_text(const json& obj, const char* key, std::string& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return {};
    if (!it->is_string()) return tl::unexpected(wrong_type(key));
    out = it->get<std::string>();
    return {};
}

Status read_list(const json& obj, const char* key, std::vector<std::string>& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return {};
    if (!it->is_array()) return tl::unexpected(wrong_type(key));
    // Filled aside, so that a wrong element halfway leaves out as it was. An empty array is a
    // valid value and replaces the default list with an empty one.
    std::vector<std::string> list;
    for (const auto& v : *it) {
        if (!v.is_string()) return tl::unexpected(wrong_type(key));
        list.push_back(v.get<std::string>());
    }
    out = std::move(list);
    return {};
}

// A language pack's name is a file name in the recognition library's data folder: only
// letters, digits and "_" are kept, so no name can reach outside that folder. Names stay
// unique and few; an empty list falls back to English.
std::vector<std::string> clamp_text_languages(std::vector<std::string> names) {
    constexpr size_t kMaxLanguages = 8;
    std::vector<std::string> kept;
    for (const auto& name : names) {
        bool plain = !name.empty() && name.size() <= 32 && std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        });
        // Unfit and repeated names are skipped before the limit is tested, so they use up none of
        // the eight places: "eng", "../x", "eng", "deu" gives "eng", "deu". The order of the first
        // occurrences is kept.
        if (!plain || std::find(kept.begin(), kept.end(), name) != kept.end()) continue;
        if (kept.size() == kMaxLanguages) break;
        kept.push_back(name);
    }
    if (kept.empty()) kept.push_back("eng");
    return kept;
}

// A list of program names as stored: each trimmed, the empty ones dropped, at most 100, doubles
// and letter case kept.
std::vector<std::string> clamp_program_list(const std::vector<std::string>& list) {
    std::vector<std::string> kept;
    for (const auto& entry : list) {
        auto t = trim(entry);
        if (t.empty()) continue;
        // Tested after the blank entries are skipped, so that these do not count towards the 100.
        if (kept.size() == 100) break;
        kept.emplace_back(t);
    }
    return kept;
}

}  // namespace

std::vector<std::string> default_excluded_apps() {
#if defined(_WIN32)
    return {"KeePass.exe", "KeePassXC.exe", "1Password.exe", "Bitwarden.exe"};
#else
    // KeePass 2 by its package's command name; run under Mono, it shows the runtime's name instead.
    return {"keepassxc", "keepass2", "1password", "bitwarden", "enpass", "seahorse", "qtpass"};
#endif
}

Result<Settings> settings_from_json(const json& value) {
    if (!value.is_object()) return fail("invalid type: settings must be an object");
    // Starts from the defaults and overwrites them key by key. The first key with a wrong type
    // ends the reading, and the fields read until then are dropped with s. A string of the right
    // type but an unknown value, such as a theme "blue", passes here and is replaced by
    // clamp_settings.
    Settings s;
    Status r;
    if (!(r = read_text(value, "shortcut", s.shortcut))) return tl::unexpected(r.error());
    if (!(r = read_bool(value, "autoPaste", s.autoPaste))) return tl::unexpected(r.error());
    if (!(r = read_u32(value, "keepDays", s.keepDays))) return tl::unexpected(r.error());
    if (!(r = read_u32(value, "maxItems", s.maxItems))) return tl::unexpected(r.error());
    if (!(r = read_bool(value, "captureImages", s.captureImages))) return tl::unexpected(r.error());
    if (!(r = read_u32(value, "imageLimitMb", s.imageLimitMb))) return tl::unexpected(r.error());
    if (!(r = read_text(value, "secretPolicy", s.secretPolicy))) return tl::unexpected(r.error());
    if (!(r = read_list(value, "excludedApps", s.excludedApps))) return tl::unexpected(r.error());
    if (!(r = read_bool(value, "paused", s.paused))) return tl::unexpected(r.error());
    if (!(r = read_bool(value, "startHidden", s.startHidden))) return tl::unexpected(r.error());
    if (!(r = read_bool(value, "launchAtLogin", s.launchAtLogin))) return tl::unexpected(r.error());
    if (!(r = read_text(value, "theme", s.theme))) return tl::unexpected(r.error());
    if (!(r = read_bool(value, "findTextInPictures", s.findTextInPictures))) return tl::unexpected(r.error());
    if (!(r = read_list(value, "textLanguages", s.textLanguages))) return tl::unexpected(r.error());
    if (!(r = read_list(value, "ctrlShiftVApps", s.ctrlShiftVApps))) return tl::unexpected(r.error());
    if (!(r = read_bool(value, "keepSelectedText", s.keepSelectedText))) return tl::unexpected(r.error());
    if (!(r = read_bool(value, "pastePlainText", s.pastePlainText))) return tl::unexpected(r.error());
    if (!(r = read_bool(value, "keepClipboard", s.keepClipboard))) return tl::unexpected(r.error());
    return s;
}

nlohmann::ordered_json settings_to_json(const Settings& s) {
    // The ordered type keeps the keys as they are inserted, where plain nlohmann::json would sort
    // them. The key names must match those in settings_from_json: as unknown keys are ignored
    // there, a name spelled differently would silently come back as the default.
    nlohmann::ordered_json j;
    j["shortcut"] = s.shortcut;
    j["autoPaste"] = s.autoPaste;
    j["keepDays"] = s.keepDays;
    j["maxItems"] = s.maxItems;
    j["captureImages"] = s.captureImages;
    j["imageLimitMb"] = s.imageLimitMb;
    j["secretPolicy"] = s.secretPolicy;
    j["excludedApps"] = s.excludedApps;
    j["paused"] = s.paused;
    j["startHidden"] = s.startHidden;
    j["launchAtLogin"] = s.launchAtLogin;
    j["theme"] = s.theme;
    j["findTextInPictures"] = s.findTextInPictures;
    j["textLanguages"] = s.textLanguages;
    j["ctrlShiftVApps"] = s.ctrlShiftVApps;
    j["keepSelectedText"] = s.keepSelectedText;
    j["pastePlainText"] = s.pastePlainText;
    j["keepClipboard"] = s.keepClipboard;
    return j;
}

Settings clamp_settings(Settings s) {
    // There is no lower limit here: 0 stays 0, and 5000 becomes 3650.
    s.keepDays = std::min<uint32_t>(s.keepDays, 3650);
    // The two numbers below have a lower limit too: maxItems 0 becomes 50, and imageLimitMb 0
    // becomes 1 while 500 becomes 200.
    s.maxItems = std::clamp<uint32_t>(s.maxItems, 50, 100000);
    s.imageLimitMb = s.imageLimitMb == 0 ? 1 : std::min<uint32_t>(s.imageLimitMb, 200);
    // The comparison is exact, so "Mask" becomes "skip" as well. An unknown theme falls back to
    // "system" in the same way.
    if (s.secretPolicy != "mask") s.secretPolicy = "skip";
    if (s.theme != "system" && s.theme != "dark" && s.theme != "light") s.theme = "system";
    s.excludedApps = clamp_program_list(s.excludedApps);
    s.ctrlShiftVApps = clamp_program_list(s.ctrlShiftVApps);
    s.textLanguages = clamp_text_languages(std::move(s.textLanguages));
    return s;
}

Settings load_settings(Db& db) {
    auto stmt = db.prepare("SELECT value FROM settings WHERE key = ?1");
    if (!stmt) return Settings{};
    stmt->bind(1, "settings");
    auto row = stmt->step();
    // A failed step and a missing row are different results of step(), but both end in the
    // defaults.
    if (!row || !*row) return Settings{};
    // The last argument turns exceptions off: broken JSON gives a discarded value, tested next,
    // instead of a throw.
    auto parsed = json::parse(stmt->text(0), nullptr, false);
    if (parsed.is_discarded()) return Settings{};
    auto s = settings_from_json(parsed);
    // One key of the wrong type gives up the whole stored form, the readable keys included.
    return s ? *s : Settings{};
}

Status write_settings(Db& db, const Settings& settings) {
    std::string text = settings_to_json(clamp_settings(settings)).dump();
    // The key is the table's primary key, so a second save meets the conflict and updates the one
    // row; excluded.value is the text this insert brought.
    auto stmt = db.prepare(
        "INSERT INTO settings(key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, "settings").bind(2, text);
    return stmt->run();
}

}  // namespace fen
