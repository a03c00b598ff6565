#include "app/shell/tray/xembed_icon.hpp"

#include "app/shell/tray/icon_pixmaps.hpp"

// GtkStatusIcon is GTK 3's only XEmbed tray icon; it is deprecated in favour of the
// StatusNotifierItem, which this program prefers wherever a watcher exists.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace fen {

XembedIcon::XembedIcon(std::function<void()> activate, std::function<void(const std::string& id)> chosen)
    : activate_(std::move(activate)), chosen_(std::move(chosen)), menu_(chosen_) {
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
}

void XembedIcon::set_menu(const std::vector<MenuEntry>& menu) {
    menu_.set(menu);
}

void XembedIcon::set_visible(bool visible) {
    gtk_status_icon_set_visible(icon_, visible);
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
    if (GtkMenu* menu = self->menu_.menu()) {
        gtk_menu_popup(menu, nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
    }
}

}  // namespace fen

G_GNUC_END_IGNORE_DEPRECATIONS
