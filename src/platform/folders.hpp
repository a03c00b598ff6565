#pragma once
#include <filesystem>

#include "base/error.hpp"

namespace fen {

// The user's well-known folders.
class KnownFolders {
public:
    virtual ~KnownFolders() = default;
    // The Downloads folder, or an error text when it cannot be determined.
    virtual Result<std::filesystem::path> downloads() = 0;
    // The Documents folder, or an error text when it cannot be determined.
    virtual Result<std::filesystem::path> documents() = 0;
};

// Downloads, else Documents (where an export goes); fails with the Documents lookup's text.
Result<std::filesystem::path> downloads_or_documents(KnownFolders& folders);

}  // namespace fen
