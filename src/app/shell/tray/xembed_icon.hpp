#pragma once
#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "app/shell/tray/popup_menu.hpp"
#include "app/tray.hpp"

namespace fen {

// The icon as an XEmbed system-tray icon (GtkStatusIcon) for X11 trays without a
// StatusNotifierWatcher, with the same menu drawn by GTK. Lives on the GTK thread.
class XembedIcon {
public:
    XembedIcon(std::function<void()> activate, std::function<void(const std::string& id)> chosen);
    ~XembedIcon();
    XembedIcon(const XembedIcon&) = delete;
    XembedIcon& operator=(const XembedIcon&) = delete;

    // Replaces the whole menu.
    void set_menu(const std::vector<MenuEntry>& menu);
    // Shows the program's state in the icon and its tooltip.
    void set_look(TrayLook look);
    bool menu_shown() const { return menu_.shown(); }
    // Docks the icon in the tray or takes it out.
    void set_visible(bool visible);
private:
    static gboolean on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer self);
    static void on_popup_menu(GtkStatusIcon*, guint button, guint time, gpointer self);

    std::function<void()> activate_;
    std::function<void(const std::string& id)> chosen_;
    GtkStatusIcon* icon_ = nullptr;
    PopupMenu menu_;
};

}  // namespace fen
