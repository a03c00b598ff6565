#include "app/shell/tray/dbus_menu.hpp"

namespace fen {

namespace {

constexpr const char* kEntryId = "fennimar-entry-id";

DbusmenuMenuitem* make_item(const MenuEntry& entry) {
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    if (entry.kind == MenuEntry::Kind::Separator) {
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
        return item;
    }
    dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, dbusmenu_label(entry.label).c_str());
    dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
    if (entry.kind == MenuEntry::Kind::Check) {
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE, DBUSMENU_MENUITEM_TOGGLE_CHECK);
        dbusmenu_menuitem_property_set_int(item, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                           entry.checked ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED
                                                         : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
    }
    g_object_set_data_full(G_OBJECT(item), kEntryId, g_strdup(entry.id.c_str()), g_free);
    return item;
}

}  // namespace

std::string dbusmenu_label(const std::string& text) {
    std::string label;
    label.reserve(text.size());
    for (char c : text) {
        label += c;
        if (c == '_') label += '_';
    }
    return label;
}

DbusMenu::DbusMenu(GDBusConnection* bus, std::function<void(const std::string& id)> chosen)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), chosen_(std::move(chosen)), server_(dbusmenu_server_new(kPath)) {}

DbusMenu::~DbusMenu() {
    g_object_unref(server_);
    g_object_unref(bus_);
}

void DbusMenu::set(const std::vector<MenuEntry>& menu) {
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    for (const auto& entry : menu) {
        DbusmenuMenuitem* item = make_item(entry);
        if (entry.kind != MenuEntry::Kind::Separator && entry.enabled) {
            g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_activated), this);
        }
        dbusmenu_menuitem_child_append(root, item);
        g_object_unref(item);
    }
    // The server takes its own reference and drops the old menu, whose items can then no longer
    // be chosen: an Event for an old item id finds nothing.
    dbusmenu_server_set_root(server_, root);
    g_object_unref(root);
}

void DbusMenu::on_activated(DbusmenuMenuitem* item, guint, gpointer self) {
    auto* menu = static_cast<DbusMenu*>(self);
    auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kEntryId));
    if (!id) return;
    // The reply to the host's Event is queued already; it goes out before the entry acts, since
    // "Quit Fennimar" ends the process at once.
    g_dbus_connection_flush_sync(menu->bus_, nullptr, nullptr);
    menu->chosen_(id);
}

}  // namespace fen
