#include "platform/linux/linux_platform.hpp"

#include "platform/linux/x11_clipboard.hpp"
#include "platform/linux/x11_input.hpp"

namespace fen {

Result<std::unique_ptr<LinuxPlatform>> LinuxPlatform::open() {
    auto clipboard = X11Clipboard::open();
    if (!clipboard) return tl::unexpected(clipboard.error());
    auto input = X11Input::open();
    if (!input) return tl::unexpected(input.error());
    return std::unique_ptr<LinuxPlatform>(new LinuxPlatform(std::move(*clipboard), std::move(*input)));
}

LinuxPlatform::LinuxPlatform(std::unique_ptr<X11Clipboard> clipboard, std::unique_ptr<X11Input> input)
    : clipboard_(std::move(clipboard)), input_(std::move(input)) {}

LinuxPlatform::~LinuxPlatform() = default;

Platform LinuxPlatform::platform() {
    return Platform{*clipboard_, *input_, opener_, folders_};
}

}  // namespace fen
