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
    // The home folder, or an error text when it cannot be determined.
    virtual Result<std::filesystem::path> home() = 0;
};

// Where an export goes: Downloads, else Documents, else the home folder (an account may have
// neither of the first two); fails with the home lookup's text.
Result<std::filesystem::path> export_folder(KnownFolders& folders);

}  // namespace fen
