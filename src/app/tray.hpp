#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.hpp"

namespace fen {

class Dispatcher;

// One entry of the tray menu, as the shell draws it.
struct MenuEntry {
    enum class Kind { Item, Check, Separator };
    std::string id;
    std::string label;
    Kind kind = Kind::Item;
    bool checked = false;
    bool enabled = true;
};

// The recent clips shown in the menu, and the length of their labels.
constexpr size_t kTrayClips = 6;
constexpr size_t kTrayLabelChars = 48;

// The menu from the in-memory settings and the six most recent clips. Takes the settings
// lock for a copy, then the store lock for the listing, never both at once.
std::vector<MenuEntry> build_tray_menu(App& app);
// The menu as a list of {"id", "label", "kind", "checked", "enabled"}.
nlohmann::ordered_json tray_menu_json(const std::vector<MenuEntry>& menu);

// What the tray icon shows of the program's state: a paused or a locked program records nothing.
enum class TrayLook { Recording, Paused, Locked };
// The look from the in-memory settings and the vault (a locked vault wins over a pause).
TrayLook tray_look(App& app);
// The icon's tooltip for a look.
std::string tray_tooltip(TrayLook look);

enum class MenuResult { Done, Quit };
// Acts on a chosen entry; failures are ignored. "quit" asks the caller to end the program.
MenuResult handle_menu(App& app, Dispatcher& dispatcher, std::string_view id);

// Where the quick window goes on a monitor's work area: centred across, a third of the free
// height from the top (integer division towards zero).
struct Point {
    int x;
    int y;
    bool operator==(const Point&) const = default;
};
Point quick_window_position(int area_x, int area_y, int area_width, int area_height, int window_width,
                            int window_height);

}  // namespace fen
