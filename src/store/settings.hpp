#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "store/db.hpp"

namespace fen {

// The password managers whose copies are ignored until the user changes the list, by the name
// the clipboard watcher reports on the system the program was built for: the file name of a
// Linux program's executable, the image name of a Windows one. A stored list, the earlier
// Windows-style defaults included, is never replaced by these.
std::vector<std::string> default_excluded_apps();

// The user's preferences. Field order is the key order of the stored JSON.
struct Settings {
    std::string shortcut = "Ctrl+Alt+V";
    bool autoPaste = true;
    uint32_t keepDays = 30;
    uint32_t maxItems = 5000;
    bool captureImages = true;
    uint32_t imageLimitMb = 20;
    std::string secretPolicy = "skip";
    std::vector<std::string> excludedApps = default_excluded_apps();
    bool paused = false;
    bool startHidden = false;
    bool launchAtLogin = false;
    std::string theme = "system";
    // Whether the words in picture clips are recognised, and in which languages (the names
    // of the installed language packs, as "eng").
    bool findTextInPictures = true;
    std::vector<std::string> textLanguages = {"eng"};
    // Programs that paste with Ctrl+Shift+V besides the terminals the program knows, by window class.
    std::vector<std::string> ctrlShiftVApps = {};
    // Whether the primary selection (text just selected) is recorded like a copy.
    bool keepSelectedText = false;
    // Whether copying and pasting a clip gives its plain text alone, without its formatting.
    bool pastePlainText = false;
    // Whether the newest clip goes back on the clipboard when the program that owned it quits.
    bool keepClipboard = true;

    bool operator==(const Settings&) const = default;
};

// Reads a JSON form: unknown keys are ignored, absent keys take the default, and a value of
// the wrong type (negative, fractional, above 4294967295, null) makes the whole form
// unreadable; the error names the offending key.
Result<Settings> settings_from_json(const nlohmann::json& value);
// The stored form: every key in order.
nlohmann::ordered_json settings_to_json(const Settings& settings);
// The clamped copy that write_settings stores.
Settings clamp_settings(Settings settings);

// The stored row, or the defaults when it is missing or unreadable. Never clamps.
Settings load_settings(Db& db);
// Clamps a copy and stores it as compact JSON.
Status write_settings(Db& db, const Settings& settings);

}  // namespace fen
