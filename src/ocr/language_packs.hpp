#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace fen {

// The folder of the recognition library's language packs: $TESSDATA_PREFIX when set, else
// the one Debian's packages install into.
std::filesystem::path language_pack_dir();

// The names of the language packs in a folder ("eng" for "eng.traineddata"), sorted; the
// orientation pack "osd" is not a language.
std::vector<std::string> installed_language_packs(const std::filesystem::path& dir);

// The wanted languages that are installed, in the wanted order.
std::vector<std::string> usable_languages(const std::vector<std::string>& wanted,
                                          const std::vector<std::string>& installed);

}  // namespace fen
