#include "platform/folders.hpp"

namespace fen {

Result<std::filesystem::path> downloads_or_documents(KnownFolders& folders) {
    auto dir = folders.downloads();
    if (!dir) dir = folders.documents();
    return dir;
}

}  // namespace fen
