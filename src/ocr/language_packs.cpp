/*
 * Finds the recognition library's language packs by file name and narrows a wanted list to those
 * present.
 */
#include "ocr/language_packs.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace fen {

std::filesystem::path language_pack_dir() {
    // A variable that is set but empty counts as unset.
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) return prefix;
    return "/usr/share/tesseract-ocr/5/tessdata";
}

std::vector<std::string> installed_language_packs(const std::filesystem::path& dir) {
    constexpr std::string_view kSuffix = ".traineddata";
    std::vector<std::string> names;
    std::error_code ec;
    // Errors go to `ec` instead of being thrown: a missing folder gives an empty list, and a
    // failure midway ends the loop with the names found so far.
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        std::string file = it->path().filename().string();
        // A file called just ".traineddata" is skipped too, since it would give an empty name.
        if (file.size() <= kSuffix.size() || !file.ends_with(kSuffix)) continue;
        std::string name = file.substr(0, file.size() - kSuffix.size());
        if (name != "osd") names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> usable_languages(const std::vector<std::string>& wanted,
                                          const std::vector<std::string>& installed) {
    std::vector<std::string> usable;
    for (const auto& name : wanted) {
        if (std::find(installed.begin(), installed.end(), name) != installed.end()) usable.push_back(name);
    }
    return usable;
}

}  // namespace fen
