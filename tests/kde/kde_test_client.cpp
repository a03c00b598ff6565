// A small client for the KDE end-to-end tests, doing what a user's keyboard and eyes would on
// KWin. KWin grants both only to a program whose desktop entry asks for them by its path.
//
//   kde-test-client keys SPEC...        presses keys through KWin's fake input. A SPEC is a key
//                                       with modifiers ("ctrl+alt+v", "Return", "Escape") or
//                                       "text:WORDS" to type WORDS, on the layout of
//                                       XKB_DEFAULT_LAYOUT and _VARIANT (else US), which must
//                                       be KWin's.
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
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake-input-client-protocol.h"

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

    // The evdev key and level that give a keysym on the US layout.
    std::optional<std::pair<uint32_t, int>> find(xkb_keysym_t sym) const {
        for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
            for (int level = 0; level < 2; ++level) {
                const xkb_keysym_t* syms = nullptr;
                const int n = xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &syms);
                for (int i = 0; i < n; ++i) {
                    if (syms[i] == sym) return std::make_pair(code - 8, level);
                }
            }
        }
        return std::nullopt;
    }

    void key(uint32_t code, bool down) {
        org_kde_kwin_fake_input_keyboard_key(fake_input, code,
                                             down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    }

    void press(uint32_t code, std::vector<uint32_t> modifiers) {
        for (uint32_t m : modifiers) key(m, true);
        key(code, true);
        key(code, false);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) key(*it, false);
        wl_display_roundtrip(display);
        // Each key as its own moment, as a person types.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }

    void combination(const std::string& spec) {
        std::vector<uint32_t> modifiers;
        std::stringstream parts(spec);
        std::string part;
        std::vector<std::string> names;
        while (std::getline(parts, part, '+')) names.push_back(part);
        for (size_t i = 0; i + 1 < names.size(); ++i) {
            const std::string& m = names[i];
            if (m == "ctrl") modifiers.push_back(KEY_LEFTCTRL);
            else if (m == "alt") modifiers.push_back(KEY_LEFTALT);
            else if (m == "shift") modifiers.push_back(KEY_LEFTSHIFT);
            else if (m == "super") modifiers.push_back(KEY_LEFTMETA);
            else die("unknown modifier " + m);
        }
        const xkb_keysym_t sym = xkb_keysym_from_name(names.back().c_str(), XKB_KEYSYM_NO_FLAGS);
        auto found = find(sym);
        if (!found) die("no key for " + names.back());
        if (found->second == 1) modifiers.push_back(KEY_LEFTSHIFT);
        press(found->first, modifiers);
    }

    void type(const std::string& text) {
        for (unsigned char c : text) {
            auto found = find(xkb_utf32_to_keysym(c));
            if (!found) die(std::string("no key types ") + static_cast<char>(c));
            press(found->first, found->second == 1 ? std::vector<uint32_t>{KEY_LEFTSHIFT} : std::vector<uint32_t>{});
        }
    }
};

int keys(int argc, char** argv) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) die("cannot connect to the Wayland display");
    static const wl_registry_listener listener{on_global, on_global_remove};
    wl_registry_add_listener(wl_display_get_registry(display), &listener, nullptr);
    wl_display_roundtrip(display);
    if (!fake_input) die("KWin offers no fake input to this program (is its desktop entry in place?)");
    org_kde_kwin_fake_input_authenticate(fake_input, "Fennimar tests", "types the test's keys");
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // Null names: XKB_DEFAULT_* from the environment, else the US layout.
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) die("no keymap");
    Keyboard k{display, keymap};
    for (int i = 0; i < argc; ++i) {
        const std::string spec = argv[i];
        if (spec.rfind("text:", 0) == 0) {
            k.type(spec.substr(5));
        } else {
            k.combination(spec);
        }
    }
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
    if (argc < 2) die("usage: kde-test-client keys SPEC... | screenshot PATH");
    const std::string what = argv[1];
    if (what == "keys") return keys(argc - 2, argv + 2);
    if (what == "screenshot" && argc == 3) return screenshot(argv[2]);
    die("unknown command " + what);
}
