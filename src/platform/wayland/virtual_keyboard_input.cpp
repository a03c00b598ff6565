/*
 * Types the paste shortcut through a virtual keyboard that carries its own keymap. open() binds
 * the manager and seat, compiles the keymap, looks up the key codes and modifier masks in it, and
 * uploads its text through a memory file. send_paste_keystroke() then presses and releases keys
 * with those codes. Codes and masks come from the same keymap that is uploaded, so the compositor
 * reads them as the intended keys, and the upload has to come before the first key.
 */
#include "platform/wayland/virtual_keyboard_input.hpp"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/wayland/keymap_codes.hpp"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace fen {
namespace {

// The keymap as text for the compositor, with the evdev codes and modifier masks looked up in that
// same keymap.
struct KeymapText {
    std::string text;
    uint32_t control_key = 0;
    uint32_t shift_key = 0;
    uint32_t v_key = 0;
    uint32_t insert_key = 0;
    uint32_t control_mask = 0;
    uint32_t shift_mask = 0;
};

// Collects the lookups first and checks them together after both XKB objects are released, so that
// one failure return covers every missing key or modifier. This works because the results are
// plain numbers and a copied string, which don't refer to the keymap.
Result<KeymapText> compile_keymap() {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context) return fail("the keyboard map could not be made (no XKB context)");
    // Null names: rules, model, layout and options from XKB_DEFAULT_*, else the defaults.
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        xkb_context_unref(context);
        return fail("the keyboard map could not be made");
    }
    KeymapText result;
    auto control = evdev_code(keymap, XKB_KEY_Control_L);
    auto shift = evdev_code(keymap, XKB_KEY_Shift_L);
    auto v = evdev_code(keymap, XKB_KEY_v);
    auto insert = evdev_code(keymap, XKB_KEY_Insert);
    const xkb_mod_index_t control_index = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
    const xkb_mod_index_t shift_index = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
    // The string is allocated by libxkbcommon for the caller to free; a null result leaves text
    // empty, which the check below turns into a failure.
    if (char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1)) {
        result.text = text;
        std::free(text);
    }
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    if (!control || !shift || !v || !insert || control_index == XKB_MOD_INVALID || shift_index == XKB_MOD_INVALID ||
        result.text.empty()) {
        return fail("the keyboard map has no Ctrl, Shift, V or Insert key");
    }
    result.control_key = *control;
    result.shift_key = *shift;
    result.v_key = *v;
    result.insert_key = *insert;
    // A modifier's index is its bit position: index 2 gives mask 4, index 0 gives mask 1.
    result.control_mask = 1u << control_index;
    result.shift_mask = 1u << shift_index;
    return result;
}

// Milliseconds of the monotonic clock, cut to the protocol's 32 bits; the value wraps about every
// 49.7 days, so only differences between times mean anything.
uint32_t now_ms() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

Result<std::unique_ptr<VirtualKeyboardInput>> VirtualKeyboardInput::open(WaylandConnection& connection,
                                                                         const ForeignToplevels* windows) {
    std::unique_ptr<VirtualKeyboardInput> input(new VirtualKeyboardInput(connection));
    input->windows_ = windows;
    input->manager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
        connection.bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
    // On this and the later failures `input` is destroyed, and its destructor releases whatever
    // was bound so far.
    if (!input->manager_) return fail("the Wayland compositor does not let programs type (no virtual keyboard)");
    input->seat_ = static_cast<wl_seat*>(connection.bind(&wl_seat_interface, 1));
    if (!input->seat_) return fail("the Wayland compositor has no seat");
    auto keymap = compile_keymap();
    if (!keymap) return tl::unexpected(keymap.error());
    input->control_key_ = keymap->control_key;
    input->shift_key_ = keymap->shift_key;
    input->v_key_ = keymap->v_key;
    input->insert_key_ = keymap->insert_key;
    input->control_mask_ = keymap->control_mask;
    input->shift_mask_ = keymap->shift_mask;

    // The compositor maps the keymap from a file: a sealed memory file, with its final NUL.
    const int fd = memfd_create("fennimar-keymap", MFD_CLOEXEC);
    const size_t size = keymap->text.size() + 1;
    // A short write counts as a failure too, since the compositor would map a truncated keymap.
    if (fd < 0 || write(fd, keymap->text.c_str(), size) != static_cast<ssize_t>(size)) {
        if (fd >= 0) close(fd);
        return fail(std::string("the keyboard map could not be written (") + std::strerror(errno) + ")");
    }
    connection.locked([&] {
        input->keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(input->manager_, input->seat_);
        zwp_virtual_keyboard_v1_keymap(input->keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       static_cast<uint32_t>(size));
    });
    // libwayland duplicates the descriptor when it queues the request, so ours can be closed here.
    close(fd);
    return input;
}

VirtualKeyboardInput::VirtualKeyboardInput(WaylandConnection& connection) : connection_(connection) {}

// Each pointer is tested because open() can give up before all three are set.
VirtualKeyboardInput::~VirtualKeyboardInput() {
    connection_.locked([this] {
        if (keyboard_) zwp_virtual_keyboard_v1_destroy(keyboard_);
        if (manager_) zwp_virtual_keyboard_manager_v1_destroy(manager_);
        if (seat_) wl_seat_destroy(seat_);
    });
}

// Queues one press or release of an evdev code. The caller holds the connection's lock, and the
// request goes out with the flush at the end of locked().
void VirtualKeyboardInput::key(uint32_t code, bool down) {
    zwp_virtual_keyboard_v1_key(keyboard_, now_ms(), code,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

Status VirtualKeyboardInput::send_paste_keystroke(PasteKeys keys) {
    // The modifier state is what clients read; the modifier keys' own presses go along for those
    // that look at keys.
    std::vector<std::pair<uint32_t, uint32_t>> modifiers;  // key, mask
    // CtrlV holds Ctrl and ShiftInsert holds Shift; any other value passes both tests and holds
    // Ctrl and Shift with V.
    if (keys != PasteKeys::ShiftInsert) modifiers.emplace_back(control_key_, control_mask_);
    if (keys != PasteKeys::CtrlV) modifiers.emplace_back(shift_key_, shift_mask_);
    const uint32_t main_key = keys == PasteKeys::ShiftInsert ? insert_key_ : v_key_;
    // One locked() call keeps the whole sequence together, so requests that other threads send
    // through locked() can't land between a press and its release.
    connection_.locked([&] {
        uint32_t mask = 0;
        for (const auto& [code, bit] : modifiers) {
            key(code, true);
            mask |= bit;
            // The mask is the full set held so far, not a change. With Ctrl as 4 and Shift as 1,
            // it goes 4, 5 while pressing and 4, 0 while releasing. The last argument selects
            // layout 0, the one evdev_code() searched.
            zwp_virtual_keyboard_v1_modifiers(keyboard_, mask, 0, 0, 0);
        }
        key(main_key, true);
        key(main_key, false);
        // Releases in reverse order, ending with mask 0 so that no modifier stays held after the
        // paste.
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
            key(it->first, false);
            mask &= ~it->second;
            zwp_virtual_keyboard_v1_modifiers(keyboard_, mask, 0, 0, 0);
        }
    });
    if (!connection_.alive()) return fail("The Wayland compositor closed the connection.");
    return {};
}

}  // namespace fen
