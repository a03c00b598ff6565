#pragma once
#include <functional>
#include <memory>
#include <string>

#include <gio/gio.h>

#include "app/shell/tray/icon_pixmaps.hpp"
#include "app/shell/tray/tray_kind.hpp"
#include "base/error.hpp"

namespace fen {

// The icon as an org.kde.StatusNotifierItem on the session bus, registered with every
// org.kde.StatusNotifierWatcher that appears. Lives on the GTK thread; the callbacks run there.
class StatusNotifierItem {
public:
    static constexpr const char* kPath = "/StatusNotifierItem";

    struct Callbacks {
        // Activate from the host: a left click on the icon (SecondaryActivate, a middle click, too).
        std::function<void()> activate;
        // ContextMenu from the host, which leaves the menu to the item (swaybar's right click):
        // the place on the screen to open it at.
        std::function<void(int x, int y)> context_menu;
        // The host's leave to take the focus for the Activate that follows (Plasma's
        // ProvideXdgActivationToken).
        std::function<void(std::string token)> activation_token;
        // The watcher came or went, or answered the registration.
        std::function<void(bool watcher, Registration registration)> changed;
    };

    // Exports the item (its menu at `menu_path`) and starts watching for a watcher.
    static Result<std::unique_ptr<StatusNotifierItem>> create(GDBusConnection* bus, std::string menu_path,
                                                              Callbacks callbacks);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // Shows the program's state: the icon's pixmaps (without the theme's name, which hosts would
    // prefer to them, unless recording) and the tooltip; tells the host with NewIcon and
    // NewToolTip.
    void set_look(TrayLook look);

    // Whether the watcher had an owner when the item was made.
    bool watcher_at_start() const { return watcher_at_start_; }

private:
    StatusNotifierItem(GDBusConnection* bus, std::string menu_path, Callbacks callbacks);

    void register_with_watcher();
    GVariant* property(const char* name) const;

    static void on_method_call(GDBusConnection*, const char* sender, const char* path, const char* interface,
                               const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                               gpointer self);
    static GVariant* on_get_property(GDBusConnection*, const char* sender, const char* path,
                                     const char* interface, const char* name, GError** error, gpointer self);
    static void on_name_acquired(GDBusConnection*, const char* name, gpointer self);
    static void on_name_lost(GDBusConnection*, const char* name, gpointer self);
    static void on_watcher_appeared(GDBusConnection*, const char* name, const char* owner, gpointer self);
    static void on_watcher_vanished(GDBusConnection*, const char* name, gpointer self);
    static void on_registered(GObject* source, GAsyncResult* result, gpointer data);

    GDBusConnection* bus_;
    std::string menu_path_;
    Callbacks callbacks_;
    std::string bus_name_;
    // The theme's icon name, when the theme has the icon.
    std::string theme_icon_;
    std::string icon_name_;
    GVariant* pixmaps_ = nullptr;
    std::string tooltip_ = "Fennimar";
    guint object_id_ = 0;
    guint own_id_ = 0;
    guint watch_id_ = 0;
    bool name_acquired_ = false;
    bool watcher_ = false;
    bool watcher_at_start_ = false;
    // Cancels registration calls still in flight when the item goes.
    GCancellable* cancellable_ = nullptr;
};

}  // namespace fen
