#pragma once
#include <string>

#include "base/error.hpp"

namespace fen {

// Hands links and files to the desktop. Callers validate what they pass.
class Opener {
public:
    virtual ~Opener() = default;
    // Opens a web link in the default browser; the link is passed as one argument, never
    // through a shell.
    virtual Status open_link(const std::string& url) = 0;
    // Shows a file or folder in the file manager, selected where the desktop supports it.
    virtual Status reveal_path(const std::string& path) = 0;
};

}  // namespace fen
