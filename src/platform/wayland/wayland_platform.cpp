/*
 * Opens one connection to the compositor and builds on it the clipboard, the window list, the
 * pointer and a way to type. Without a connection or a clipboard the opening ends with that error,
 * while the window list and the pointer may stay null. Typing has three choices, tried in order,
 * the last of which refuses each paste.
 */
#include "platform/wayland/wayland_platform.hpp"

#include "platform/wayland/data_control_clipboard.hpp"
#include "platform/wayland/foreign_toplevels.hpp"
#include "platform/wayland/virtual_pointer.hpp"
#include "platform/wayland/virtual_keyboard_input.hpp"
#include "platform/wayland/wayland_connection.hpp"

namespace fen {
namespace {

// The keyboard of a compositor that lets no program type: every paste is left to the user.
class NoTyping final : public Input {
public:
    Status send_paste_keystroke(PasteKeys) override { return fail(std::string(kCannotType)); }
    std::optional<std::string> focused_program() override { return std::nullopt; }
};

}  // namespace

// The new object owns each part as soon as it is made, so an early return destroys what was opened
// so far; the destructor's resets do nothing on members still null.
Result<std::unique_ptr<WaylandPlatform>> WaylandPlatform::open(const KeyboardOpener& other_keyboard) {
    std::unique_ptr<WaylandPlatform> platform(new WaylandPlatform());
    auto connection = WaylandConnection::open();
    if (!connection) return tl::unexpected(connection.error());
    platform->connection_ = std::move(*connection);
    auto clipboard = DataControlClipboard::open(*platform->connection_);
    if (!clipboard) return tl::unexpected(clipboard.error());
    platform->clipboard_ = std::move(*clipboard);
    platform->windows_ = ForeignToplevels::open(*platform->connection_);
    platform->pointer_ = VirtualPointer::open(*platform->connection_);
    // The keyboard is handed the raw pointer of the window list, so that is opened before it and
    // released after it. An empty `other_keyboard` is never called, since that would throw: a
    // failed result stands in and leads to NoTyping.
    if (auto input = VirtualKeyboardInput::open(*platform->connection_, platform->windows_.get())) {
        platform->input_ = std::move(*input);
        platform->can_type_ = true;
    } else if (auto other = other_keyboard ? other_keyboard(*platform->connection_) : Result<std::unique_ptr<Input>>(fail(""))) {
        platform->input_ = std::move(*other);
        platform->can_type_ = true;
    } else {
        platform->input_ = std::make_unique<NoTyping>();
    }
    platform->connection_->start();
    return platform;
}

WaylandPlatform::WaylandPlatform() = default;

WaylandPlatform::~WaylandPlatform() {
    // The services' objects go before the connection that carries them.
    input_.reset();
    windows_.reset();
    pointer_.reset();
    clipboard_.reset();
}

Platform WaylandPlatform::platform() {
    // Both dereferences rely on a successful open(), which sets `clipboard_` and `input_` on each
    // path.
    return Platform{*clipboard_, *input_, opener_, folders_};
}

bool WaylandPlatform::can_type() const {
    return can_type_;
}

bool WaylandPlatform::offers(std::string_view interface) const {
    return connection_->offers(interface);
}

}  // namespace fen
