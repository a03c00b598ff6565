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
    if (panel_) {
        gtk_widget_destroy(panel_);
        g_object_unref(panel_);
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
    entries_ = menu;
    // A panel open while the menu changes (a copy came in) shows the new entries.
    if (was_shown && panel_ && gtk_widget_get_visible(panel_)) fill_panel();
}

bool PopupMenu::shown() const {
    return (menu_ && gtk_widget_get_visible(menu_)) || (panel_ && gtk_widget_get_visible(panel_));
}

void PopupMenu::show_at(int x, int y) {
    if (!menu_) return;
    if (!on_wayland() || !gtk_layer_is_supported()) {
        // On X11 the pointer is where the host was clicked.
        gtk_menu_popup_at_pointer(GTK_MENU(menu_), nullptr);
        return;
    }
    // A Wayland menu pops up from a surface of ours with the user's click on it, which a tray
    // host's click never is: the menu is an overlay panel of its own there instead, with the
    // keyboard, closed by a choice, Escape or a click elsewhere.
    if (!panel_) {
        panel_ = GTK_WIDGET(g_object_ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
        GtkWindow* window = GTK_WINDOW(panel_);
        gtk_window_set_title(window, "Fennimar tray menu");
        gtk_style_context_add_class(gtk_widget_get_style_context(panel_), "menu");
        gtk_layer_init_for_window(window);
        gtk_layer_set_namespace(window, "fennimar-menu");
        gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
        gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
        gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
        gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
        gtk_layer_set_exclusive_zone(window, -1);
        g_signal_connect(panel_, "key-press-event", G_CALLBACK(+[](GtkWidget* widget, GdkEventKey* event, gpointer) -> gboolean {
            if (event->keyval != GDK_KEY_Escape) return FALSE;
            gtk_widget_hide(widget);
            return TRUE;
        }), nullptr);
        g_signal_connect(panel_, "focus-out-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
            gtk_widget_hide(widget);
            return FALSE;
        }), nullptr);
    }
    fill_panel();
    // The host's place is in the compositor's layout; the margins are from the output's corner
    // (the output the compositor puts the overlay on, the focused one).
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    GdkRectangle area{0, 0, 0, 0};
    if (monitor) gdk_monitor_get_geometry(monitor, &area);
    gtk_layer_set_margin(GTK_WINDOW(panel_), GTK_LAYER_SHELL_EDGE_LEFT, std::max(0, x - area.x));
    gtk_layer_set_margin(GTK_WINDOW(panel_), GTK_LAYER_SHELL_EDGE_TOP, std::max(0, y - area.y));
    gtk_widget_show_all(panel_);
    gtk_window_present(GTK_WINDOW(panel_));
}

void PopupMenu::fill_panel() {
    if (GtkWidget* old = gtk_bin_get_child(GTK_BIN(panel_))) gtk_widget_destroy(old);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_set_border_width(GTK_CONTAINER(column), 4);
    for (const auto& entry : entries_) {
        if (entry.kind == MenuEntry::Kind::Separator) {
            gtk_box_pack_start(GTK_BOX(column), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 3);
            continue;
        }
        GtkWidget* item = entry.kind == MenuEntry::Kind::Check ? gtk_check_button_new_with_label(entry.label.c_str())
                                                                : gtk_button_new_with_label(entry.label.c_str());
        if (entry.kind == MenuEntry::Kind::Check) {
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(item), entry.checked);
        } else {
            gtk_button_set_relief(GTK_BUTTON(item), GTK_RELIEF_NONE);
            if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(item))) gtk_widget_set_halign(label, GTK_ALIGN_START);
        }
        gtk_widget_set_sensitive(item, entry.enabled);
        g_object_set_data_full(G_OBJECT(item), kEntryId, g_strdup(entry.id.c_str()), g_free);
        // Connected after the check state is set, which would otherwise count as a choice.
        g_signal_connect(item, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer self) {
            auto* menu = static_cast<PopupMenu*>(self);
            auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(button), kEntryId));
            const std::string chosen = id ? id : "";
            gtk_widget_hide(menu->panel_);
            if (!chosen.empty()) menu->chosen_(chosen);
        }), this);
        gtk_box_pack_start(GTK_BOX(column), item, FALSE, FALSE, 0);
    }
    gtk_container_add(GTK_CONTAINER(panel_), column);
}

void PopupMenu::on_item_activate(GtkMenuItem* item, gpointer data) {
    auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kEntryId));
    if (id) static_cast<PopupMenu*>(data)->chosen_(id);
}

}  // namespace fen
