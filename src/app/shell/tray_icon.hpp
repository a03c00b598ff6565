#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/tray.hpp"
#include "base/error.hpp"

namespace fen {

// The tray icon "main" with its menu: a StatusNotifierItem where a tray host listens on the
// session bus, else an XEmbed system-tray icon. Lives on the GTK thread; every method must be
// called there, and the handlers are called there.
class TrayIcon {
public:
    struct Handlers {
        // A left click on the icon.
        std::function<void()> activate;
        // A menu entry was chosen, by its id ("open", "quick", "pause", "clip:12", "quit").
        std::function<void(const std::string& id)> chosen;
        // The host passed on its leave to take the focus, for the activate that follows.
        std::function<void(std::string token)> activation_token;
    };

    virtual ~TrayIcon() = default;
    // Replaces the whole menu.
    virtual void set_menu(const std::vector<MenuEntry>& menu) = 0;
    // Shows whether the program records, is paused or is locked.
    virtual void set_look(TrayLook look) = 0;
    // Whether the menu drawn by the program itself is open (for the test probe).
    virtual bool menu_shown() const = 0;
};

// Builds the icon with its first menu; fails when no kind of tray icon can be set up.
Result<std::unique_ptr<TrayIcon>> create_tray_icon(const std::vector<MenuEntry>& menu, TrayIcon::Handlers handlers);

}  // namespace fen
