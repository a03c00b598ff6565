#pragma once
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/events.hpp"
#include "app/shell.hpp"

namespace fen {

// Keeps every event in order, for tests and the headless bridge.
class RecordingEvents final : public EventSink {
public:
    struct Sent {
        std::string name;
        std::string target;  // empty for every window
        bool operator==(const Sent&) const = default;
    };
    void emit(std::string_view name) override;
    void emit_to(std::string_view window, std::string_view name) override;
    // The events sent since the last call.
    std::vector<Sent> take();
    // Just the names, for tests.
    std::vector<std::string> take_names();

private:
    std::mutex mutex_;
    std::vector<Sent> sent_;
};

// The application frame without a desktop: it remembers the shortcut, the start-at-login
// entry, whether the quick window is shown and the last tray menu.
class SimShell final : public Shell {
public:
    // Builds the tray menu's JSON when the menu is refreshed (set once App exists).
    std::function<nlohmann::ordered_json()> build_menu;
    // Called when the quick window is shown, to send "quick-shown".
    std::function<void()> on_quick_shown;

    void refresh_tray_menu() override;
    void show_main_window() override;
    void toggle_quick() override;
    void hide_quick() override;
    Status register_shortcut(const std::string& accelerator) override;
    // The shortcut registered, as an X11 desktop's grab.
    BoundShortcut bound_shortcut() override;
    Status set_launch_at_login(bool enabled) override;
    void notify(const std::string& title, const std::string& body) override;
    void quit() override;
    std::optional<std::filesystem::path> choose_save_path(const std::string& name) override;
    std::optional<std::filesystem::path> choose_open_path(const std::string& title) override;
    std::optional<std::filesystem::path> choose_folder(const std::string& title,
                                                       const std::optional<std::filesystem::path>& start) override;
    // What choose_open_path answers: a file, or nothing (the user cancelled).
    void set_open_file(std::optional<std::filesystem::path> file);
    // What choose_folder answers: a folder, or nothing (the user cancelled).
    void set_chosen_folder(std::optional<std::filesystem::path> folder);

    // What choose_save_path answers: a folder, where the suggested name is saved, or nothing
    // (the user cancelled).
    void set_save_folder(std::optional<std::filesystem::path> folder);
    int quit_count();
    // Makes register_shortcut refuse this accelerator as taken by another program.
    void reserve_shortcut(const std::string& accelerator);
    std::optional<std::string> shortcut();
    bool launch_at_login();
    bool quick_visible();
    int main_shown();
    // The menu last set by refresh_tray_menu, or null before the first.
    nlohmann::ordered_json tray_menu();
    // The notifications shown so far, as "title: body".
    std::vector<std::string> notifications();

private:
    std::mutex mutex_;
    std::optional<std::string> shortcut_;
    std::set<std::string> reserved_;
    bool launch_at_login_ = false;
    bool quick_visible_ = false;
    int main_shown_ = 0;
    int quit_count_ = 0;
    std::optional<std::filesystem::path> save_folder_;
    std::optional<std::filesystem::path> open_file_;
    std::optional<std::filesystem::path> chosen_folder_;
    nlohmann::ordered_json tray_menu_;
    std::vector<std::string> notifications_;
};

}  // namespace fen
