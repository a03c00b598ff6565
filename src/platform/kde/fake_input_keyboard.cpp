#include "platform/kde/fake_input_keyboard.hpp"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <vector>

#include "fake-input-client-protocol.h"

namespace fen {
namespace {

// keyboard_key came with version 4 (KWin 5.20 and later).
constexpr uint32_t kKeysVersion = 4;

}  // namespace

Result<std::unique_ptr<FakeInputKeyboard>> FakeInputKeyboard::open(WaylandConnection& connection) {
    std::unique_ptr<FakeInputKeyboard> input(new FakeInputKeyboard(connection));
    input->fake_input_ =
        static_cast<org_kde_kwin_fake_input*>(connection.bind(&org_kde_kwin_fake_input_interface, kKeysVersion));
    if (!input->fake_input_) {
        return fail("KWin does not let this program type (its desktop entry must name org_kde_kwin_fake_input)");
    }
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(input->fake_input_)) < kKeysVersion) {
        return fail("this KWin's fake input cannot press keys");
    }
    connection.locked([&] {
        org_kde_kwin_fake_input_authenticate(input->fake_input_, "Fennimar",
                                             "Pastes the clip you pick into the window you were using");
    });
    // Without the window list every program gets Ctrl+V, as on a compositor that does not say.
    if (auto windows = PlasmaWindows::open(connection)) input->windows_ = std::move(*windows);
    return input;
}

FakeInputKeyboard::FakeInputKeyboard(WaylandConnection& connection) : connection_(connection) {}

FakeInputKeyboard::~FakeInputKeyboard() {
    windows_.reset();
    connection_.locked([this] {
        if (fake_input_) org_kde_kwin_fake_input_destroy(fake_input_);
    });
}

Status FakeInputKeyboard::send_paste_keystroke(PasteKeys keys) {
    // Evdev codes, which KWin reads through the session's keymap: the keys' places on a US
    // keyboard, where Ctrl, Shift, V and Insert sit on nearly every layout.
    std::vector<uint32_t> modifiers;
    if (keys != PasteKeys::ShiftInsert) modifiers.push_back(KEY_LEFTCTRL);
    if (keys != PasteKeys::CtrlV) modifiers.push_back(KEY_LEFTSHIFT);
    const uint32_t main_key = keys == PasteKeys::ShiftInsert ? KEY_INSERT : KEY_V;
    connection_.locked([&] {
        for (uint32_t code : modifiers) org_kde_kwin_fake_input_keyboard_key(fake_input_, code, WL_KEYBOARD_KEY_STATE_PRESSED);
        org_kde_kwin_fake_input_keyboard_key(fake_input_, main_key, WL_KEYBOARD_KEY_STATE_PRESSED);
        org_kde_kwin_fake_input_keyboard_key(fake_input_, main_key, WL_KEYBOARD_KEY_STATE_RELEASED);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
            org_kde_kwin_fake_input_keyboard_key(fake_input_, *it, WL_KEYBOARD_KEY_STATE_RELEASED);
        }
    });
    if (!connection_.alive()) return fail("The Wayland compositor closed the connection.");
    return {};
}

std::optional<std::string> FakeInputKeyboard::focused_program() {
    if (!windows_) return std::nullopt;
    return windows_->active_app();
}

}  // namespace fen
