// A small Wayland client for the Wayland end-to-end tests, speaking to the compositor as a
// user's keyboard and as another program's copy would:
//
//   wl-test-client keys SPEC...         presses keys on a virtual keyboard of its own, with a
//                                       full keymap (modifiers included). A SPEC is a key with
//                                       modifiers ("ctrl+alt+v", "Return", "Escape") or
//                                       "text:WORDS" to type WORDS.
//   wl-test-client offer TYPE=VALUE...  puts one selection on the clipboard offering each TYPE
//                                       with its VALUE (through data-control), and serves it
//                                       until another selection replaces it. The VALUE is what
//                                       follows the last "=" (types may hold one); a VALUE
//                                       "@PATH" stands for the bytes of the file at PATH.
//   wl-test-client pointer W H          plugs in a virtual mouse over a layout W × H pixels large
//                                       and, for each line "click X Y" read, clicks the left
//                                       button at (X, Y), answering "clicked".
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "key_specs.hpp"

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
    zwlr_data_control_manager_v1* data_control = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* g = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !g->seat) {
        g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        g->keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        g->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    } else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
        g->data_control = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
    }
}
void on_global_remove(void*, wl_registry*, uint32_t) {}

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "wl-test-client: %s\n", why.c_str());
    std::exit(1);
}

uint32_t now_ms() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// --- keys ---------------------------------------------------------------------------------

struct Keyboard {
    wl_display* display;
    zwp_virtual_keyboard_v1* keyboard;
    xkb_keymap* keymap;

    uint32_t mask(const char* name) const { return 1u << xkb_keymap_mod_get_index(keymap, name); }

    uint32_t mask(key_specs::Modifier m) const {
        switch (m) {
            case key_specs::Modifier::Ctrl: return mask(XKB_MOD_NAME_CTRL);
            case key_specs::Modifier::Alt: return mask(XKB_MOD_NAME_ALT);
            case key_specs::Modifier::Shift: return mask(XKB_MOD_NAME_SHIFT);
            case key_specs::Modifier::Super: return mask(XKB_MOD_NAME_LOGO);
        }
        return 0;
    }

    void press(const key_specs::Press& p) {
        uint32_t mods = 0;
        for (auto m : p.modifiers) mods |= mask(m);
        zwp_virtual_keyboard_v1_modifiers(keyboard, mods, 0, 0, 0);
        zwp_virtual_keyboard_v1_key(keyboard, now_ms(), p.code, WL_KEYBOARD_KEY_STATE_PRESSED);
        zwp_virtual_keyboard_v1_key(keyboard, now_ms(), p.code, WL_KEYBOARD_KEY_STATE_RELEASED);
        zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
        wl_display_roundtrip(display);
        // Each key as its own moment, as a person types.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }

    void send(const std::string& spec) {
        std::string error;
        for (const auto& p : key_specs::presses(keymap, spec, error)) press(p);
        if (!error.empty()) die(error);
    }
};

int keys(wl_display* display, Globals& g, int argc, char** argv) {
    if (!g.keyboards || !g.seat) die("the compositor offers no virtual keyboard");
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) die("no keymap");
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size)) die("cannot write the keymap");
    std::free(text);
    Keyboard k{display, zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g.keyboards, g.seat), keymap};
    zwp_virtual_keyboard_v1_keymap(k.keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
    wl_display_roundtrip(display);
    for (int i = 0; i < argc; ++i) k.send(argv[i]);
    zwp_virtual_keyboard_v1_destroy(k.keyboard);
    wl_display_roundtrip(display);
    return 0;
}

// --- offer --------------------------------------------------------------------------------

std::map<std::string, std::string> offered;
bool cancelled = false;

void on_send(void*, zwlr_data_control_source_v1*, const char* mime, int32_t fd) {
    auto found = offered.find(mime);
    if (found != offered.end()) {
        const std::string& bytes = found->second;
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    }
    close(fd);
}
void on_cancelled(void*, zwlr_data_control_source_v1*) { cancelled = true; }

void on_data_offer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    zwlr_data_control_offer_v1_destroy(offer);
}
void on_selection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}
void on_finished(void*, zwlr_data_control_device_v1*) { cancelled = true; }
void on_primary(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}

int offer(wl_display* display, Globals& g, int argc, char** argv) {
    if (!g.data_control || !g.seat) die("the compositor offers no data-control");
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.rfind('=');
        if (eq == std::string::npos) die("an offer is TYPE=VALUE: " + arg);
        std::string value = arg.substr(eq + 1);
        if (value.starts_with("@")) {
            std::ifstream file(value.substr(1), std::ios::binary);
            if (!file) die("cannot read " + value.substr(1));
            value.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        offered[arg.substr(0, eq)] = std::move(value);
    }
    zwlr_data_control_device_v1* device = zwlr_data_control_manager_v1_get_data_device(g.data_control, g.seat);
    static const zwlr_data_control_device_v1_listener device_listener{on_data_offer, on_selection, on_finished,
                                                                      on_primary};
    zwlr_data_control_device_v1_add_listener(device, &device_listener, nullptr);
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(g.data_control);
    static const zwlr_data_control_source_v1_listener source_listener{on_send, on_cancelled};
    zwlr_data_control_source_v1_add_listener(source, &source_listener, nullptr);
    for (const auto& [type, value] : offered) zwlr_data_control_source_v1_offer(source, type.c_str());
    zwlr_data_control_device_v1_set_selection(device, source);
    wl_display_roundtrip(display);
    std::printf("offered\n");
    std::fflush(stdout);
    while (!cancelled && wl_display_dispatch(display) >= 0) {
    }
    return 0;
}

// --- pointer ------------------------------------------------------------------------------

// A mouse that stays plugged in, as on a real desktop (programs hold their wl_pointer from the
// start): reads "click X Y" lines and answers "clicked" once the button went down and up there.
int pointer(wl_display* display, Globals& g, int argc, char** argv) {
    if (!g.pointers || !g.seat) die("the compositor offers no virtual pointer");
    if (argc != 2) die("pointer WIDTH HEIGHT");
    const uint32_t width = static_cast<uint32_t>(std::strtoul(argv[0], nullptr, 10));
    const uint32_t height = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    zwlr_virtual_pointer_v1* mouse = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.pointers, g.seat);
    wl_display_roundtrip(display);
    std::printf("ready\n");
    std::fflush(stdout);
    constexpr uint32_t kLeftButton = 0x110;  // BTN_LEFT
    const auto button = [&](bool down) {
        zwlr_virtual_pointer_v1_button(mouse, now_ms(), kLeftButton,
                                       down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(mouse);
        wl_display_roundtrip(display);
    };
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        unsigned x = 0, y = 0;
        if (std::sscanf(line, "click %u %u", &x, &y) != 2) continue;
        zwlr_virtual_pointer_v1_motion_absolute(mouse, now_ms(), x, y, width, height);
        zwlr_virtual_pointer_v1_frame(mouse);
        wl_display_roundtrip(display);
        // The window under the pointer hears of it first, as it would from a hand on a mouse.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        button(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        button(false);
        std::printf("clicked\n");
        std::fflush(stdout);
    }
    zwlr_virtual_pointer_v1_destroy(mouse);
    wl_display_roundtrip(display);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) die("usage: wl-test-client keys SPEC... | offer TYPE=VALUE...");
    wl_display* display = wl_display_connect(nullptr);
    if (!display) die("cannot connect to the Wayland display");
    Globals g;
    static const wl_registry_listener listener{on_global, on_global_remove};
    wl_registry_add_listener(wl_display_get_registry(display), &listener, &g);
    wl_display_roundtrip(display);
    const std::string what = argv[1];
    int code = 2;
    if (what == "keys") code = keys(display, g, argc - 2, argv + 2);
    else if (what == "offer") code = offer(display, g, argc - 2, argv + 2);
    else if (what == "pointer") code = pointer(display, g, argc - 2, argv + 2);
    else die("unknown command " + what);
    wl_display_disconnect(display);
    return code;
}
