#include "app/shell/tray_icon.hpp"

#include <gtk/gtk.h>

#include "app/shell/tray/dbus_menu.hpp"
#include "app/shell/tray/popup_menu.hpp"
#include "app/shell/tray/status_notifier_item.hpp"
#include "app/shell/tray/tray_kind.hpp"
#include "app/shell/tray/xembed_icon.hpp"

namespace fen {

namespace {

// By the display's type name: X11's headers (gdkx.h) define macros such as Status and None.
bool on_x11() {
    GdkDisplay* display = gdk_display_get_default();
    GType x11 = g_type_from_name("GdkX11Display");
    return display && x11 && G_TYPE_CHECK_INSTANCE_TYPE(display, x11);
}

// The StatusNotifierItem with its dbusmenu while a watcher hosts it, else the XEmbed icon on X11;
// it follows watchers that come and go.
class SwitchingTrayIcon final : public TrayIcon {
public:
    explicit SwitchingTrayIcon(Handlers handlers) : handlers_(std::move(handlers)), popup_(handlers_.chosen) {}

    Status start(const std::vector<MenuEntry>& menu) {
        links_.x11_display = on_x11();
        std::string bus_error = "no session bus";
        GError* error = nullptr;
        if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)) {
            dbus_menu_ = std::make_unique<DbusMenu>(bus, handlers_.chosen);
            auto item = StatusNotifierItem::create(
                bus, DbusMenu::kPath,
                {handlers_.activate, [this](int x, int y) { popup_.show_at(x, y); }, handlers_.activation_token,
                 [this](bool watcher, Registration registration) {
                     links_.watcher = watcher;
                     links_.registration = registration;
                     update();
                 }});
            g_object_unref(bus);
            if (item) {
                item_ = std::move(*item);
                links_.session_bus = true;
                links_.watcher = item_->watcher_at_start();
                // Registration follows at once; until the watcher answers, the XEmbed icon stays out
                // of the tray so that the two do not both show.
                if (links_.watcher) links_.registration = Registration::Pending;
            } else {
                bus_error = item.error().text;
                dbus_menu_.reset();
            }
        } else {
            bus_error = error->message;
            g_error_free(error);
        }
        if (!tray_possible(links_)) {
            return fail("No tray icon can be shown: " + bus_error + ", and the display is not X11");
        }
        set_menu(menu);
        update();
        return {};
    }

    void set_menu(const std::vector<MenuEntry>& menu) override {
        if (dbus_menu_) dbus_menu_->set(menu);
        popup_.set(menu);
        if (xembed_) xembed_->set_menu(menu);
        menu_ = menu;
    }

    bool menu_shown() const override { return popup_.shown() || (xembed_ && xembed_->menu_shown()); }

    void set_look(TrayLook look) override {
        if (look == look_) return;
        look_ = look;
        if (item_) item_->set_look(look);
        if (xembed_) xembed_->set_look(look);
    }

private:
    void update() {
        TrayKind kind = shown_tray_kind(links_);
        if (kind == TrayKind::XEmbed && !xembed_) {
            xembed_ = std::make_unique<XembedIcon>(handlers_.activate, handlers_.chosen);
            xembed_->set_menu(menu_);
            if (look_ != TrayLook::Recording) xembed_->set_look(look_);
        }
        if (xembed_) xembed_->set_visible(kind == TrayKind::XEmbed);
    }

    TrayLook look_ = TrayLook::Recording;
    Handlers handlers_;
    TrayLinks links_;
    std::vector<MenuEntry> menu_;
    std::unique_ptr<DbusMenu> dbus_menu_;
    // The menu drawn by us, for hosts that ask the item to show it.
    PopupMenu popup_;
    std::unique_ptr<StatusNotifierItem> item_;
    std::unique_ptr<XembedIcon> xembed_;
};

}  // namespace

Result<std::unique_ptr<TrayIcon>> create_tray_icon(const std::vector<MenuEntry>& menu, TrayIcon::Handlers handlers) {
    auto icon = std::make_unique<SwitchingTrayIcon>(std::move(handlers));
    if (auto started = icon->start(menu); !started) return tl::unexpected(started.error());
    return std::unique_ptr<TrayIcon>(std::move(icon));
}

}  // namespace fen
