/*
 * Turns the settings and the newest state of the store into the tray's look and menu, and carries
 * out what is picked from it. The menu is first a list of entries, then JSON for a shell that
 * wants it in that form. An entry's id is the link between the two directions: build_tray_menu
 * writes it and handle_menu reads it back. The settings and store locks are each held only while
 * reading, never both at once.
 */
#include "app/tray.hpp"

#include <charconv>

#include "app/dispatch.hpp"
#include "base/text.hpp"
#include "base/visible_text.hpp"
#include "store/query.hpp"
#include "store/vault_state.hpp"

namespace fen {

namespace {

// A locked row gets a fixed word and its preview is not used. The limit counts characters, not
// bytes, and the ellipsis comes on top of it, so a cut label is one character longer than
// kTrayLabelChars.
std::string clip_label(const ClipRow& row) {
    if (row.locked) return "Locked";
    const std::string shown = visible_text(row.preview);
    if (char_count(shown) <= kTrayLabelChars) return shown;
    return std::string(first_chars(shown, kTrayLabelChars)) + "\u2026";
}

const char* kind_text(MenuEntry::Kind kind) {
    switch (kind) {
        case MenuEntry::Kind::Item: return "item";
        case MenuEntry::Kind::Check: return "check";
        case MenuEntry::Kind::Separator: return "separator";
    }
    return "item";
}

// "clip:" followed by a decimal integer, optionally signed; anything else is no clip id.
std::optional<int64_t> clip_id(std::string_view id) {
    constexpr std::string_view prefix = "clip:";
    if (id.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view digits = id.substr(prefix.size());
    // std::from_chars takes a minus but no plus, so the plus is removed by hand. "clip:+5" gives
    // 5, while "clip:+-5" is refused below instead of passing as -5.
    bool plus = !digits.empty() && digits[0] == '+';
    if (plus) digits.remove_prefix(1);
    if (digits.empty() || (plus && (digits[0] == '-' || digits[0] == '+'))) return std::nullopt;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits must reach the end of the id: "clip:12x" stops at the x and is refused, as is a
    // number too large for int64_t.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

// A locked vault outranks a pause, so the look is Locked even when recording is paused as well.
// Settings that can't be read count as not paused.
TrayLook tray_look(App& app) {
    bool paused = false;
    if (auto guard = app.settings.lock()) paused = (*guard)->paused;
    const VaultState vault = with_store(app, [](Store& s) { return vault_state(s); });
    if (vault == VaultState::Locked) return TrayLook::Locked;
    return paused ? TrayLook::Paused : TrayLook::Recording;
}

std::string tray_tooltip(TrayLook look) {
    switch (look) {
        case TrayLook::Recording: return "Fennimar";
        case TrayLook::Paused: return "Fennimar: recording paused";
        case TrayLook::Locked: return "Fennimar: locked, nothing is recorded until you unlock it";
    }
    return "Fennimar";
}

// Works on copies, so neither lock is held when the shell is asked for its keys. If the clips
// can't be read, the menu still comes out, without clips and without the separator that would
// follow them.
std::vector<MenuEntry> build_tray_menu(App& app) {
    Settings settings;
    if (auto guard = app.settings.lock()) settings = **guard;
    std::vector<ClipRow> recent;
    {
        auto store = app.store.lock();
        Query query;
        query.limit = kTrayClips;
        if (auto rows = query_clips(*store, query, app.clock.now_ms())) recent = std::move(*rows);
    }
    std::vector<MenuEntry> menu;
    menu.push_back({"open", "Open Fennimar"});
    // The keys only where they really open the quick window (not on sway, say, where the
    // compositor's config binds its own).
    const std::string keys = app.shell.bound_shortcut().keys;
    menu.push_back({"quick", keys.empty() ? std::string("Quick paste") : "Quick paste    " + keys});
    menu.push_back({"pause", "Pause recording", MenuEntry::Kind::Check, settings.paused});
    menu.push_back({"", "", MenuEntry::Kind::Separator});
    for (const auto& row : recent) {
        // A locked clip keeps its place in the menu but can't be chosen. The id is the form
        // clip_id parses, such as "clip:7" for row 7.
        menu.push_back({"clip:" + std::to_string(row.id), clip_label(row), MenuEntry::Kind::Item, false, !row.locked});
    }
    if (!recent.empty()) menu.push_back({"", "", MenuEntry::Kind::Separator});
    menu.push_back({"quit", "Quit Fennimar"});
    return menu;
}

nlohmann::ordered_json tray_menu_json(const std::vector<MenuEntry>& menu) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& e : menu) {
        nlohmann::ordered_json j;
        j["id"] = e.id;
        j["label"] = e.label;
        j["kind"] = kind_text(e.kind);
        j["checked"] = e.checked;
        j["enabled"] = e.enabled;
        list.push_back(std::move(j));
    }
    return list;
}

// Quitting is only reported, and left to the caller. An id that matches nothing, such as a
// separator's empty one, does nothing.
MenuResult handle_menu(App& app, Dispatcher& dispatcher, std::string_view id) {
    if (id == "open") {
        app.shell.show_main_window();
    } else if (id == "quick") {
        app.shell.toggle_quick();
    } else if (id == "pause") {
        bool paused = false;
        // The pause is flipped from the current setting, not from the check mark the menu was
        // built with. The guard ends with this statement, before the command is called.
        if (auto guard = app.settings.lock()) paused = (*guard)->paused;
        (void)dispatcher.call("set_paused", {{"paused", !paused}});
    } else if (id == "quit") {
        return MenuResult::Quit;
    } else if (auto clip = clip_id(id)) {
        (void)dispatcher.call("copy_clip", {{"id", *clip}, {"paste", false}});
    }
    return MenuResult::Done;
}

// Centred across, with a third of the free height above. A 600 by 480 window in a 1920 by 1080
// area at 0,0 goes to x = 1320 / 2 = 660 and y = 600 / 3 = 200.
Point quick_window_position(int area_x, int area_y, int area_width, int area_height, int window_width,
                            int window_height) {
    return Point{area_x + (area_width - window_width) / 2, area_y + (area_height - window_height) / 3};
}

}  // namespace fen
