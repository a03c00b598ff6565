#pragma once
#include <functional>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <libdbusmenu-glib/server.h>

#include "app/tray.hpp"

namespace fen {

// The tray menu exported on the session bus with com.canonical.dbusmenu, for the tray host to
// draw on a right click. Lives on the GTK thread.
class DbusMenu {
public:
    // The object path the StatusNotifierItem names as its "Menu".
    static constexpr const char* kPath = "/MenuBar";

    DbusMenu(GDBusConnection* bus, std::function<void(const std::string& id)> chosen);
    ~DbusMenu();
    DbusMenu(const DbusMenu&) = delete;
    DbusMenu& operator=(const DbusMenu&) = delete;

    // Replaces the whole menu; the host sees a new layout revision through LayoutUpdated.
    void set(const std::vector<MenuEntry>& menu);

private:
    static void on_activated(DbusmenuMenuitem* item, guint timestamp, gpointer self);

    GDBusConnection* bus_;
    std::function<void(const std::string& id)> chosen_;
    DbusmenuServer* server_ = nullptr;
};

// A label in dbusmenu's form, where an underscore marks the access key: every underscore doubled,
// so texts such as file names show as they are.
std::string dbusmenu_label(const std::string& text);

}  // namespace fen
