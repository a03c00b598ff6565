// A tray icon that shows nothing, so that the program links before the real tray icon
// (src/app/shell/tray/) lands. Its menu is accepted and dropped.
#include "app/shell/tray_icon.hpp"

namespace fen {
namespace {

class NoTrayIcon final : public TrayIcon {
public:
    void set_menu(const std::vector<MenuEntry>&) override {}
};

}  // namespace

Result<std::unique_ptr<TrayIcon>> create_tray_icon(const std::vector<MenuEntry>&, TrayIcon::Handlers) {
    return std::unique_ptr<TrayIcon>(std::make_unique<NoTrayIcon>());
}

}  // namespace fen
