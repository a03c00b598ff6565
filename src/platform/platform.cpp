/*
 * Names the build target at compile time; anything but Windows counts as Linux.
 */
#include "platform/platform.hpp"

namespace fen {

std::string_view platform_name() {
#if defined(_WIN32)
    return "windows";
#else
    return "linux";
#endif
}

}  // namespace fen
