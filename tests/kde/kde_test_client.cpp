// A small client for the KDE end-to-end tests, doing what a user's keyboard and eyes would on
// KWin. KWin grants both only to a program whose desktop entry asks for them by its path.
//
//   kde-test-client keys SPEC...        presses keys through KWin's fake input. A SPEC is a key
//                                       with modifiers ("ctrl+alt+v", "Return", "Escape") or
//                                       "text:WORDS" to type WORDS, on the layout of
//                                       XKB_DEFAULT_LAYOUT and _VARIANT (else US), which must
//                                       be KWin's.
//   kde-test-client click X Y           clicks the left button at (X, Y) of KWin's space.
//   kde-test-client screenshot PATH     writes the active screen to PATH as a PAM image
//                                       (org.kde.KWin.ScreenShot2).
#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <linux/input-event-codes.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fake-input-client-protocol.h"
#include "key_specs.hpp"

namespace {

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "kde-test-client: %s\n", why.c_str());
    std::exit(1);
}

// --- keys ---------------------------------------------------------------------------------

org_kde_kwin_fake_input* fake_input = nullptr;

void on_global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
        fake_input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
    }
}
void on_global_remove(void*, wl_registry*, uint32_t) {}

struct Keyboard {
    wl_display* display;
    xkb_keymap* keymap;

    void key(uint32_t code, bool down) {
        org_kde_kwin_fake_input_keyboard_key(fake_input, code,
                                             down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    }

    static uint32_t evdev_key(key_specs::Modifier m) {
        switch (m) {
            case key_specs::Modifier::Ctrl: return KEY_LEFTCTRL;
            case key_specs::Modifier::Alt: return KEY_LEFTALT;
            case key_specs::Modifier::Shift: return KEY_LEFTSHIFT;
            case key_specs::Modifier::Super: return KEY_LEFTMETA;
        }
        return KEY_LEFTSHIFT;
    }

    void press(const key_specs::Press& p) {
        for (auto m : p.modifiers) key(evdev_key(m), true);
        key(p.code, true);
        key(p.code, false);
        for (auto it = p.modifiers.rbegin(); it != p.modifiers.rend(); ++it) key(evdev_key(*it), false);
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

wl_display* open_fake_input() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) die("cannot connect to the Wayland display");
    static const wl_registry_listener listener{on_global, on_global_remove};
    wl_registry_add_listener(wl_display_get_registry(display), &listener, nullptr);
    wl_display_roundtrip(display);
    if (!fake_input) die("KWin offers no fake input to this program (is its desktop entry in place?)");
    org_kde_kwin_fake_input_authenticate(fake_input, "Fennimar tests", "types the test's keys");
    return display;
}

// A left click at (x, y) of KWin's space, as a mouse's.
int click(const char* x, const char* y) {
    wl_display* display = open_fake_input();
    org_kde_kwin_fake_input_pointer_motion_absolute(fake_input, wl_fixed_from_int(std::atoi(x)),
                                                    wl_fixed_from_int(std::atoi(y)));
    wl_display_roundtrip(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    org_kde_kwin_fake_input_button(fake_input, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
    wl_display_roundtrip(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    org_kde_kwin_fake_input_button(fake_input, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}

int keys(int argc, char** argv) {
    wl_display* display = open_fake_input();
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // Null names: XKB_DEFAULT_* from the environment, else the US layout.
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) die("no keymap");
    Keyboard k{display, keymap};
    for (int i = 0; i < argc; ++i) k.send(argv[i]);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}

// --- screenshot ---------------------------------------------------------------------------

uint32_t number(GVariant* results, const char* key) {
    guint32 value = 0;
    if (!g_variant_lookup(results, key, "u", &value)) die(std::string("the screenshot has no ") + key);
    return value;
}

int screenshot(const char* path) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) die(std::string("no session bus: ") + error->message);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) die("no pipe");
    GUnixFDList* list = g_unix_fd_list_new_from_array(&fds[1], 1);  // takes the write end
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(FALSE));
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureActiveScreen",
        g_variant_new("(a{sv}h)", &options, 0), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, 30000, list,
        nullptr, nullptr, &error);
    g_object_unref(list);
    if (!reply) die(std::string("KWin took no screenshot: ") + error->message);
    GVariant* results = g_variant_get_child_value(reply, 0);
    const uint32_t width = number(results, "width"), height = number(results, "height");
    const uint32_t stride = number(results, "stride"), format = number(results, "format");
    // QImage's 32-bit formats (RGB32, ARGB32, ARGB32 premultiplied): B, G, R, A in memory.
    if (format < 4 || format > 6) die("the screenshot's format is " + std::to_string(format));
    std::string pixels;
    char buffer[65536];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) pixels.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    if (pixels.size() < static_cast<size_t>(stride) * height) die("the screenshot is cut short");
    FILE* out = std::fopen(path, "wb");
    if (!out) die(std::string("cannot write ") + path);
    std::fprintf(out, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", width, height);
    std::vector<unsigned char> row(width * 3);
    for (uint32_t y = 0; y < height; ++y) {
        const auto* p = reinterpret_cast<const unsigned char*>(pixels.data()) + static_cast<size_t>(y) * stride;
        for (uint32_t x = 0; x < width; ++x) {
            row[x * 3] = p[x * 4 + 2];
            row[x * 3 + 1] = p[x * 4 + 1];
            row[x * 3 + 2] = p[x * 4];
        }
        std::fwrite(row.data(), 1, row.size(), out);
    }
    std::fclose(out);
    g_variant_unref(results);
    g_variant_unref(reply);
    g_object_unref(bus);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) die("usage: kde-test-client keys SPEC... | click X Y | screenshot PATH");
    const std::string what = argv[1];
    if (what == "keys") return keys(argc - 2, argv + 2);
    if (what == "click" && argc == 4) return click(argv[2], argv[3]);
    if (what == "screenshot" && argc == 3) return screenshot(argv[2]);
    die("unknown command " + what);
}
