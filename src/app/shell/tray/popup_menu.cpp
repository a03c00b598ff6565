#include "app/shell/tray/popup_menu.hpp"

#include <gtk-layer-shell/gtk-layer-shell.h>

#include <algorithm>

namespace fen {
namespace {

constexpr const char* kEntryId = "fennimar-entry-id";

GtkWidget* make_item(const MenuEntry& entry) {
    switch (entry.kind) {
        case MenuEntry::Kind::Separator: return gtk_separator_menu_item_new();
        case MenuEntry::Kind::Check: {
            GtkWidget* item = gtk_check_menu_item_new_with_label(entry.label.c_str());
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
            return item;
        }
        case MenuEntry::Kind::Item: break;
    }
    return gtk_menu_item_new_with_label(entry.label.c_str());
}

bool on_wayland() {
    GdkDisplay* display = gdk_display_get_default();
    GType wayland = g_type_from_name("GdkWaylandDisplay");
    return display && wayland && G_TYPE_CHECK_INSTANCE_TYPE(display, wayland);
}

}  // namespace

PopupMenu::PopupMenu(std::function<void(const std::string& id)> chosen) : chosen_(std::move(chosen)) {}

PopupMenu::~PopupMenu() {
    drop();
    if (anchor_) {
        gtk_widget_destroy(anchor_);
        g_object_unref(anchor_);
    }
}

void PopupMenu::drop() {
    if (!menu_) return;
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
    menu_ = nullptr;
}

void PopupMenu::set(const std::vector<MenuEntry>& menu) {
    // The menu is made anew with every copy (its recent clips). Destroyed without a reference of
    // our own, the old menus and their items stayed in memory for good (about 15 KB a copy).
    const bool was_shown = shown();
    drop();
    menu_ = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
    for (const auto& entry : menu) {
        GtkWidget* item = make_item(entry);
        gtk_widget_set_sensitive(item, entry.enabled);
        if (entry.kind != MenuEntry::Kind::Separator) {
            g_object_set_data_full(G_OBJECT(item), kEntryId, g_strdup(entry.id.c_str()), g_free);
            // Connected after the check state is set, which activates the item itself.
            g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), this);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
    }
    gtk_widget_show_all(menu_);
    // Closing the menu (a choice, Escape, a click elsewhere) takes the anchor away too.
    g_signal_connect(menu_, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer self) {
        if (GtkWidget* anchor = static_cast<PopupMenu*>(self)->anchor_) gtk_widget_hide(anchor);
    }), this);
    // A menu replaced while open (a copy came in) closes; the anchor goes with it.
    if (was_shown && anchor_) gtk_widget_hide(anchor_);
}

bool PopupMenu::shown() const {
    return menu_ && gtk_widget_get_visible(menu_);
}

void PopupMenu::show_at(int x, int y) {
    if (!menu_) return;
    if (!on_wayland() || !gtk_layer_is_supported()) {
        // On X11 the pointer is where the host was clicked.
        gtk_menu_popup_at_pointer(GTK_MENU(menu_), nullptr);
        return;
    }
    if (!anchor_) {
        anchor_ = GTK_WIDGET(g_object_ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
        GtkWindow* window = GTK_WINDOW(anchor_);
        gtk_window_set_title(window, "Fennimar tray menu");
        gtk_window_set_default_size(window, 1, 1);
        gtk_widget_set_app_paintable(anchor_, TRUE);
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(anchor_))) {
            gtk_widget_set_visual(anchor_, visual);
        }
        gtk_layer_init_for_window(window);
        gtk_layer_set_namespace(window, "fennimar-menu");
        gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
        gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
        gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
        gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
        gtk_layer_set_exclusive_zone(window, -1);
        g_signal_connect(anchor_, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
            static_cast<PopupMenu*>(self)->open_from_anchor();
            return FALSE;
        }), this);
    }
    // The host's place is in the compositor's layout; the margins are from the output's corner
    // (the output the compositor puts the overlay on, the focused one).
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    GdkRectangle area{0, 0, 0, 0};
    if (monitor) gdk_monitor_get_geometry(monitor, &area);
    gtk_layer_set_margin(GTK_WINDOW(anchor_), GTK_LAYER_SHELL_EDGE_LEFT, std::max(0, x - area.x));
    gtk_layer_set_margin(GTK_WINDOW(anchor_), GTK_LAYER_SHELL_EDGE_TOP, std::max(0, y - area.y));
    if (gtk_widget_get_mapped(anchor_)) {
        open_from_anchor();
    } else {
        gtk_widget_show(anchor_);
    }
}

void PopupMenu::open_from_anchor() {
    if (!menu_ || !anchor_) return;
    gtk_menu_popup_at_widget(GTK_MENU(menu_), anchor_, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
}

void PopupMenu::on_item_activate(GtkMenuItem* item, gpointer data) {
    auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kEntryId));
    if (id) static_cast<PopupMenu*>(data)->chosen_(id);
}

}  // namespace fen
