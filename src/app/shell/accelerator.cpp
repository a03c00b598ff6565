/*
 * Turns a shortcut's text into modifier bits and a key symbol, and such a pair into GTK's own
 * accelerator text. parse_accelerator splits the text at "+", looks up every part but the last as
 * a modifier and gives the last to key_symbol. The lookup helpers answer 0 for a name they don't
 * know, which the parser turns into a message. "Ctrl+Shift+V" becomes modifiers 4 | 1 = 5 and the
 * key symbol of "v".
 */
#include "app/shell/accelerator.hpp"

#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

namespace fen {
namespace {

// The X11 modifier bits (X.h), spelled here so that this file needs no Xlib header.
constexpr unsigned int kShift = 1u << 0;
constexpr unsigned int kControl = 1u << 2;
constexpr unsigned int kAlt = 1u << 3;    // Mod1
constexpr unsigned int kSuper = 1u << 6;  // Mod4

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Expects a name already in lower case. "cmd" means Super here, but "cmdorctrl" means Control.
unsigned int modifier_bit(const std::string& name) {
    static const std::vector<std::pair<std::string_view, unsigned int>> names = {
        {"ctrl", kControl},  {"control", kControl}, {"cmdorctrl", kControl}, {"commandorcontrol", kControl},
        {"alt", kAlt},       {"option", kAlt},      {"shift", kShift},       {"super", kSuper},
        {"meta", kSuper},    {"cmd", kSuper},       {"command", kSuper},     {"win", kSuper},
    };
    for (const auto& [n, bit] : names) {
        if (name == n) return bit;
    }
    return 0;
}

// Key names that are not spelled like the X key symbol.
unsigned int named_key(const std::string& name) {
    static const std::vector<std::pair<std::string_view, unsigned int>> names = {
        {"space", GDK_KEY_space},         {"enter", GDK_KEY_Return},       {"return", GDK_KEY_Return},
        {"tab", GDK_KEY_Tab},             {"escape", GDK_KEY_Escape},      {"esc", GDK_KEY_Escape},
        {"backspace", GDK_KEY_BackSpace}, {"delete", GDK_KEY_Delete},      {"insert", GDK_KEY_Insert},
        {"home", GDK_KEY_Home},           {"end", GDK_KEY_End},            {"pageup", GDK_KEY_Page_Up},
        {"pagedown", GDK_KEY_Page_Down},  {"up", GDK_KEY_Up},              {"down", GDK_KEY_Down},
        {"left", GDK_KEY_Left},           {"right", GDK_KEY_Right},        {"arrowup", GDK_KEY_Up},
        {"arrowdown", GDK_KEY_Down},      {"arrowleft", GDK_KEY_Left},     {"arrowright", GDK_KEY_Right},
        {"backquote", GDK_KEY_grave},     {"plus", GDK_KEY_plus},          {"minus", GDK_KEY_minus},
        {"equal", GDK_KEY_equal},         {"comma", GDK_KEY_comma},        {"period", GDK_KEY_period},
        {"slash", GDK_KEY_slash},         {"backslash", GDK_KEY_backslash}, {"semicolon", GDK_KEY_semicolon},
        {"quote", GDK_KEY_apostrophe},    {"bracketleft", GDK_KEY_bracketleft},
        {"bracketright", GDK_KEY_bracketright},
    };
    for (const auto& [n, keysym] : names) {
        if (name == n) return keysym;
    }
    // "f" with one or two digits: "f12" gives n = 12 and so GDK_KEY_F1 + 11, as the function keys'
    // symbols are consecutive. "f0" and "f25" fall through to 0.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
        int n = 0;
        for (size_t i = 1; i < name.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
            n = n * 10 + (name[i] - '0');
        }
        if (n >= 1 && n <= 24) return GDK_KEY_F1 + static_cast<unsigned int>(n - 1);
    }
    return 0;
}

unsigned int key_symbol(const std::string& key) {
    // One character: the key that types it, letters as their lower-case key.
    if (g_utf8_strlen(key.c_str(), -1) == 1) {
        // Lowering the letter makes "V" and "v" the same key, so a capital does not imply Shift.
        gunichar c = g_unichar_tolower(g_utf8_get_char(key.c_str()));
        if (c == ' ') return GDK_KEY_space;
        guint keysym = gdk_unicode_to_keyval(c);
        // GDK answers a character that has no symbol of its own with its code point plus
        // 0x01000000. A control character in that form is refused (U+0001 gives 0x01000001, hence
        // 0); others keep it.
        return (keysym & 0x01000000) && c < 0x20 ? 0 : keysym;
    }
    if (unsigned int keysym = named_key(lower(key))) return keysym;
    // GDK's names are case-sensitive, so the key is passed as written, not lowered.
    guint keysym = gdk_keyval_from_name(key.c_str());
    // An unknown name comes back as VoidSymbol, which is not zero, so it is mapped to the 0 that
    // callers test for.
    return keysym == GDK_KEY_VoidSymbol ? 0 : keysym;
}

}  // namespace

Result<Accelerator> parse_accelerator(const std::string& text) {
    if (text.empty()) return fail("the shortcut is empty");
    // The GLib character functions in key_symbol require valid UTF-8. Given a length, this check
    // also refuses an embedded NUL, at which c_str() would end early.
    if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) return fail("the shortcut is not valid text");
    // Split on "+", where a "+" right after a separator (or at the start) is the key itself.
    std::vector<std::string> parts;
    std::string current;
    // "Ctrl++" gives "Ctrl" and then "+", since the second "+" finds current empty; "Ctrl+" leaves
    // current empty and is refused below.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+' && !current.empty()) {
            parts.push_back(current);
            current.clear();
        } else {
            current.push_back(text[i]);
        }
    }
    if (current.empty()) return fail("the shortcut has no key");
    parts.push_back(current);

    Accelerator accelerator;
    // With a single part the loop does not run, so "F5" alone is accepted with no modifiers. A
    // repeated modifier sets the same bit again.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string name = lower(parts[i]);
        const unsigned int bit = modifier_bit(name);
        if (bit == 0) return fail("“" + parts[i] + "” is not a modifier key");
        accelerator.modifiers |= bit;
    }
    const std::string& key = parts.back();
    if (modifier_bit(lower(key)) != 0) return fail("the shortcut has no key besides its modifiers");
    accelerator.keysym = key_symbol(key);
    if (accelerator.keysym == 0) return fail("“" + key + "” is not a key name");
    return accelerator;
}

std::string gtk_accelerator_text(const Accelerator& accelerator) {
    // GTK names Mod4 "<Mod4>"; the shell knows Super by its own name.
    unsigned int modifiers = accelerator.modifiers & ~kSuper;
    // Shift, Control and Alt have the same bits in GDK as in X11, so only Super needs exchanging.
    if (accelerator.modifiers & kSuper) modifiers |= GDK_SUPER_MASK;
    gchar* name = gtk_accelerator_name(accelerator.keysym, static_cast<GdkModifierType>(modifiers));
    std::string text = name ? name : "";
    // GTK hands over a newly allocated string, so it is copied before being freed.
    g_free(name);
    return text;
}

}  // namespace fen
