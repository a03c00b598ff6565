/*
 * Connects the program to GNOME Shell's extension and reports how that connection stands. Opening
 * routes the link's events to the GTK shell and wraps the platform's keyboard and clipboard
 * services. The state query combines what the shell says over D-Bus with the link's own status and
 * the custom keybinding in GNOME's settings.
 */
#include "app/shell/gnome_desktop.hpp"

#include "app/shell/gnome_keybinding.hpp"
#include "app/shell/gtk_shell.hpp"

namespace fen {
namespace {

// org.gnome.Shell.Extensions' states (js/misc/extensionUtils.js).
constexpr double kExtensionEnabled = 1;
constexpr double kExtensionUninstalled = 99;

}  // namespace

std::unique_ptr<GnomeDesktop> open_gnome_desktop(GDBusConnection* bus, Platform& platform, GtkShell& shell) {
    if (!bus) return nullptr;
    auto desktop = std::make_unique<GnomeDesktop>();
    GnomeShellLink::Handlers handlers;
    // The handlers hold the shell by reference, so it must outlive the link.
    handlers.attached = [&shell]() { shell.gnome_extension_attached(true); };
    handlers.detached = [&shell]() { shell.gnome_extension_attached(false); };
    handlers.shortcut = [&shell](uint32_t) { shell.gnome_shortcut_pressed(); };
    handlers.menu = [&shell](const std::string& id) { shell.gnome_menu_chosen(id); };
    auto link = GnomeShellLink::open(bus, desktop->sources, std::move(handlers));
    // Nothing of the platform has been wrapped yet, so giving up here leaves its services as they
    // were.
    if (!link) return nullptr;
    desktop->link = std::move(*link);
    // Kept without taking a reference: the caller's connection has to last as long as this object
    // is used.
    desktop->bus = bus;
    desktop->input = std::make_unique<GnomeInput>(platform.input, *desktop->link);
    desktop->clipboard = std::make_unique<GnomeClipboard>(platform.clipboard, desktop->sources);
    return desktop;
}

nlohmann::ordered_json gnome_state(GnomeDesktop& desktop, bool extension_bound) {
    std::string state = "missing";
    // Blocks for up to two seconds. An error or a timeout gives no reply, and the state then stays
    // "missing".
    GVariant* reply = g_dbus_connection_call_sync(
        desktop.bus, "org.gnome.Shell.Extensions", "/org/gnome/Shell/Extensions", "org.gnome.Shell.Extensions",
        "GetExtensionInfo", g_variant_new("(s)", kGnomeExtensionUuid), G_VARIANT_TYPE("(a{sv})"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (reply) {
        GVariant* info = g_variant_get_child_value(reply, 0);
        double value = 0;
        // An extension the shell never found answers with no fields at all.
        if (g_variant_lookup(info, "state", "d", &value) && value != kExtensionUninstalled) {
            state = value == kExtensionEnabled ? "enabled" : "disabled";
        }
        g_variant_unref(info);
        g_variant_unref(reply);
    }
    nlohmann::ordered_json out;
    out["extension"] = state;
    const bool custom = has_gnome_keybinding();
    const bool attached = desktop.link->attached();
    // Being bound through the extension counts only while it is attached; the custom keybinding
    // counts by itself. Bound but detached, with no custom keybinding, gives false.
    out["keybinding"] = (extension_bound && attached) || custom;
    // Whether the shortcut is GNOME's custom keybinding (set from the settings view).
    out["customKeybinding"] = custom;
    // Whether Enter pastes: only the extension can type into Wayland windows.
    out["paste"] = attached;
    return out;
}

}  // namespace fen
