/*
 * Types the paste keystroke as evdev key codes sent through KWin's fake input. open binds the
 * interface, authenticates, and then tries for the window list and a seat; the seat leads to a
 * keyboard, whose keymap and layout events make read_codes refill codes_. Until then codes_ holds
 * the US places, so typing does not wait for a keymap. send_paste_keystroke reads codes_ under the
 * connection's lock.
 */
#include "platform/kde/fake_input_keyboard.hpp"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <vector>

#include "fake-input-client-protocol.h"
#include "platform/wayland/keymap_codes.hpp"

namespace fen {
namespace {

// keyboard_key came with version 4 (KWin 5.20 and later).
constexpr uint32_t kKeysVersion = 4;
// The keys' places on a US keyboard, where Ctrl, Shift, V and Insert sit on most layouts.
constexpr FakeInputKeyboard::Codes kUsCodes{KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_V, KEY_INSERT};

// These events are not needed, but libwayland aborts when an event arrives for a null listener
// entry, so each gets an empty function.
void on_seat_name(void*, wl_seat*, const char*) {}
void on_enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void on_leave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void on_key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void on_repeat(void*, wl_keyboard*, int32_t, int32_t) {}

}  // namespace

Result<std::unique_ptr<FakeInputKeyboard>> FakeInputKeyboard::open(WaylandConnection& connection) {
    std::unique_ptr<FakeInputKeyboard> input(new FakeInputKeyboard(connection));
    input->fake_input_ =
        static_cast<org_kde_kwin_fake_input*>(connection.bind(&org_kde_kwin_fake_input_interface, kKeysVersion));
    if (!input->fake_input_) {
        return fail("KWin does not let this program type (its desktop entry must name org_kde_kwin_fake_input)");
    }
    // At version 3, for example, the key request does not exist, and sending it would be a
    // protocol error that ends the connection.
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(input->fake_input_)) < kKeysVersion) {
        return fail("this KWin's fake input cannot press keys");
    }
    connection.locked([&] {
        org_kde_kwin_fake_input_authenticate(input->fake_input_, "Fennimar",
                                             "Pastes the clip you pick into the window you were using");
    });
    // Without the window list every program gets Ctrl+V, as on a compositor that does not say.
    if (auto windows = PlasmaWindows::open(connection)) input->windows_ = std::move(*windows);
    // The seat's keyboard, for the keymap; version 5 keeps the keymap's file private to us.
    input->seat_ = static_cast<wl_seat*>(connection.bind(&wl_seat_interface, 5));
    // A missing seat is no failure: codes_ then keeps the US places. The listener is static
    // because libwayland stores its address, not a copy.
    if (input->seat_) {
        static const wl_seat_listener listener{&FakeInputKeyboard::on_capabilities, on_seat_name};
        wl_seat_add_listener(input->seat_, &listener, input.get());
    }
    return input;
}

FakeInputKeyboard::FakeInputKeyboard(WaylandConnection& connection) : connection_(connection), codes_(kUsCodes) {}

FakeInputKeyboard::~FakeInputKeyboard() {
    windows_.reset();
    // Runs also when open gave up halfway, hence the null checks. The keyboard goes before the
    // seat it came from; the seat's release request exists from version 5, the version open asks
    // for.
    connection_.locked([this] {
        if (keyboard_) wl_keyboard_release(keyboard_);
        if (seat_) wl_seat_release(seat_);
        if (fake_input_) org_kde_kwin_fake_input_destroy(fake_input_);
        if (keymap_) xkb_keymap_unref(keymap_);
    });
}

void FakeInputKeyboard::on_capabilities(void* data, wl_seat* seat, uint32_t capabilities) {
    auto* self = static_cast<FakeInputKeyboard*>(data);
    // The capabilities are bits: 3 is pointer and keyboard, 1 a pointer alone, which returns here.
    // A repeated event also returns, so only one keyboard is made.
    if (!(capabilities & WL_SEAT_CAPABILITY_KEYBOARD) || self->keyboard_) return;
    static const wl_keyboard_listener listener{&FakeInputKeyboard::on_keymap, on_enter, on_leave, on_key,
                                               &FakeInputKeyboard::on_modifiers, on_repeat};
    self->keyboard_ = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(self->keyboard_, &listener, self);
}

// The descriptor is ours to close whatever happens to the keymap. A keymap that cannot be mapped
// or compiled is dropped, and the earlier one and its codes stay in use.
void FakeInputKeyboard::on_keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    auto* self = static_cast<FakeInputKeyboard*>(data);
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
            // The text ends with a NUL within `size`.
            xkb_keymap* keymap = context ? xkb_keymap_new_from_string(context, static_cast<const char*>(text),
                                                                      XKB_KEYMAP_FORMAT_TEXT_V1,
                                                                      XKB_KEYMAP_COMPILE_NO_FLAGS)
                                         : nullptr;
            if (context) xkb_context_unref(context);
            munmap(text, size);
            if (keymap) {
                if (self->keymap_) xkb_keymap_unref(self->keymap_);
                self->keymap_ = keymap;
                self->layout_ = 0;
                self->read_codes();
            }
        }
    }
    close(fd);
}

void FakeInputKeyboard::on_modifiers(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t,
                                     uint32_t group) {
    auto* self = static_cast<FakeInputKeyboard*>(data);
    // Modifiers events also come for plain Shift or Ctrl changes; only a new layout moves the
    // keys.
    if (group == self->layout_) return;
    self->layout_ = group;
    self->read_codes();
}

void FakeInputKeyboard::read_codes() {
    if (!keymap_) return;
    // A layout without Latin letters (Russian, Greek) has no V: its shortcuts follow the first
    // layout's, as GTK and Qt read them.
    const auto code = [this](uint32_t keysym, uint32_t fallback) {
        // Each key is looked up by itself: active layout, first layout, US place. On Dvorak v is
        // found at code 52, where US has the full stop; with Russian second after US, layout 1 has
        // no v and layout 0 gives 47.
        if (auto found = evdev_code(keymap_, keysym, layout_)) return *found;
        if (auto found = evdev_code(keymap_, keysym, 0)) return *found;
        return fallback;
    };
    codes_ = Codes{code(XKB_KEY_Control_L, kUsCodes.control), code(XKB_KEY_Shift_L, kUsCodes.shift),
                   code(XKB_KEY_v, kUsCodes.v), code(XKB_KEY_Insert, kUsCodes.insert)};
}

// The whole sequence is sent under one hold of the lock. With the US codes CtrlShiftV presses 29,
// 42, 47 and releases 47, 42, 29; ShiftInsert presses 42, 110 and releases 110, 42.
Status FakeInputKeyboard::send_paste_keystroke(PasteKeys keys) {
    connection_.locked([&] {
        std::vector<uint32_t> modifiers;
        if (keys != PasteKeys::ShiftInsert) modifiers.push_back(codes_.control);
        if (keys != PasteKeys::CtrlV) modifiers.push_back(codes_.shift);
        const uint32_t main_key = keys == PasteKeys::ShiftInsert ? codes_.insert : codes_.v;
        for (uint32_t code : modifiers) org_kde_kwin_fake_input_keyboard_key(fake_input_, code, WL_KEYBOARD_KEY_STATE_PRESSED);
        org_kde_kwin_fake_input_keyboard_key(fake_input_, main_key, WL_KEYBOARD_KEY_STATE_PRESSED);
        org_kde_kwin_fake_input_keyboard_key(fake_input_, main_key, WL_KEYBOARD_KEY_STATE_RELEASED);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
            org_kde_kwin_fake_input_keyboard_key(fake_input_, *it, WL_KEYBOARD_KEY_STATE_RELEASED);
        }
    });
    // The key requests get no answer, so a living connection is all that can be checked; whether
    // the window pasted is not known.
    if (!connection_.alive()) return fail("The Wayland compositor closed the connection.");
    return {};
}

std::optional<std::string> FakeInputKeyboard::focused_program() {
    if (!windows_) return std::nullopt;
    return windows_->active_app();
}

}  // namespace fen
