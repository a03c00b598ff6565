#include "app/shell/tray/xembed_icon.hpp"

#include "app/shell/tray/icon_pixmaps.hpp"

// GtkStatusIcon is GTK 3's only XEmbed tray icon; it is deprecated in favour of the
// StatusNotifierItem, which this program prefers wherever a watcher exists.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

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

}  // namespace

XembedIcon::XembedIcon(std::function<void()> activate, std::function<void(const std::string& id)> chosen)
    : activate_(std::move(activate)), chosen_(std::move(chosen)) {
    // The theme's icon once installed (drawn sharp at the tray's size), else the compiled-in one.
    GdkPixbuf* pixbuf = nullptr;
    if (!gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), kAppIconName)) pixbuf = app_icon_pixbuf();
    if (pixbuf) {
        icon_ = gtk_status_icon_new_from_pixbuf(pixbuf);
        g_object_unref(pixbuf);
    } else {
        icon_ = gtk_status_icon_new_from_icon_name(kAppIconName);
    }
    gtk_status_icon_set_visible(icon_, FALSE);
    gtk_status_icon_set_name(icon_, "fennimar");
    // The icon's own window takes this title (else the application name, "Fennimar"): it must not
    // pass for the main window "Fennimar" with window managers and tools that find windows by title.
    gtk_status_icon_set_title(icon_, "Fennimar tray icon");
    gtk_status_icon_set_tooltip_text(icon_, "Fennimar");
    g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_button_release), this);
    g_signal_connect(icon_, "popup-menu", G_CALLBACK(on_popup_menu), this);
}

void XembedIcon::set_look(TrayLook look) {
    if (look == TrayLook::Recording && gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), kAppIconName)) {
        gtk_status_icon_set_from_icon_name(icon_, kAppIconName);
    } else if (GdkPixbuf* pixbuf = app_icon_pixbuf(look)) {
        gtk_status_icon_set_from_pixbuf(icon_, pixbuf);
        g_object_unref(pixbuf);
    }
    gtk_status_icon_set_tooltip_text(icon_, tray_tooltip(look).c_str());
}

XembedIcon::~XembedIcon() {
    g_signal_handlers_disconnect_by_data(icon_, this);
    gtk_status_icon_set_visible(icon_, FALSE);
    g_object_unref(icon_);
    drop_menu();
}

void XembedIcon::drop_menu() {
    if (!menu_) return;
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
    menu_ = nullptr;
}

void XembedIcon::set_menu(const std::vector<MenuEntry>& menu) {
    // The menu is made anew with every copy (its recent clips). Destroyed without a reference of
    // our own, the old menus and their items stayed in memory for good (about 15 KB a copy).
    drop_menu();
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
}

void XembedIcon::set_visible(bool visible) {
    gtk_status_icon_set_visible(icon_, visible);
}

void XembedIcon::popup_menu() {
    if (menu_) gtk_menu_popup_at_pointer(GTK_MENU(menu_), nullptr);
}

gboolean XembedIcon::on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    // A left click acts when the button is released; GtkStatusIcon's own "activate" comes on the press.
    if (event->button == GDK_BUTTON_PRIMARY) {
        static_cast<XembedIcon*>(data)->activate_();
        return TRUE;
    }
    return FALSE;
}

void XembedIcon::on_popup_menu(GtkStatusIcon* icon, guint button, guint time, gpointer data) {
    auto* self = static_cast<XembedIcon*>(data);
    if (!self->menu_) return;
    gtk_menu_popup(GTK_MENU(self->menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
}

void XembedIcon::on_item_activate(GtkMenuItem* item, gpointer data) {
    auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kEntryId));
    if (id) static_cast<XembedIcon*>(data)->chosen_(id);
}

}  // namespace fen

G_GNUC_END_IGNORE_DEPRECATIONS
