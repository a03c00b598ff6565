/*
 * Asks for each folder only after the lookup before it has failed.
 */
#include "platform/folders.hpp"

namespace fen {

Result<std::filesystem::path> export_folder(KnownFolders& folders) {
    auto dir = folders.downloads();
    if (!dir) dir = folders.documents();
    if (!dir) dir = folders.home();
    return dir;
}

}  // namespace fen
