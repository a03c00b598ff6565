#pragma once
#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "app/tray.hpp"

namespace fen {

// The tray menu drawn by GTK: for the XEmbed icon, and for hosts that ask the item to show its
// own menu (StatusNotifierItem's ContextMenu: swaybar's right click). Lives on the GTK thread.
class PopupMenu {
public:
    explicit PopupMenu(std::function<void(const std::string& id)> chosen);
    ~PopupMenu();
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    // Replaces the whole menu.
    void set(const std::vector<MenuEntry>& menu);
    // Opens the menu at (x, y) of the screen, as the host gives the pointer's place: GTK's menu at
    // the pointer on X11, an overlay panel of the same entries on Wayland (layer-shell).
    void show_at(int x, int y);
    // The menu itself, for GtkStatusIcon's own placement; null before `set`.
    GtkMenu* menu() const { return menu_ ? GTK_MENU(menu_) : nullptr; }
    bool shown() const;

private:
    void drop();
    void fill_panel();
    static void on_item_activate(GtkMenuItem* item, gpointer self);

    std::function<void(const std::string& id)> chosen_;
    // Our own references, so that replacing them frees them.
    GtkWidget* menu_ = nullptr;
    GtkWidget* panel_ = nullptr;
    std::vector<MenuEntry> entries_;
};

}  // namespace fen
