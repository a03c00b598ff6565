/*
 * Stands in for the desktop by keeping what the program asks of it in memory, so that a caller can
 * read it back or set the answers beforehand. Events collect in a list until they are taken; the
 * shell's calls change plain fields that the getters return as copies. Each object guards its
 * fields with its own mutex, which is not recursive, so the callbacks run with it released.
 */
#include "app/sim_shell.hpp"

namespace fen {

void RecordingEvents::emit(std::string_view name) {
    std::lock_guard lock(mutex_);
    sent_.push_back({std::string(name), ""});
}

void RecordingEvents::emit_to(std::string_view window, std::string_view name) {
    std::lock_guard lock(mutex_);
    sent_.push_back({std::string(name), std::string(window)});
}

// Hands over the list and leaves an empty one under the same lock, so no event is returned twice
// or lost between two calls.
std::vector<RecordingEvents::Sent> RecordingEvents::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(sent_, {});
}

// Goes through take(), so the events are used up here too and their targets are dropped. The mutex
// must not be held here, because take() locks it.
std::vector<std::string> RecordingEvents::take_names() {
    std::vector<std::string> names;
    for (auto& e : take()) names.push_back(e.name);
    return names;
}

void SimShell::refresh_tray_menu() {
    if (!build_menu) return;
    // Built before the lock is taken: a builder that asks this shell for bound_shortcut(), as
    // build_tray_menu does, would otherwise deadlock.
    auto menu = build_menu();
    std::lock_guard lock(mutex_);
    tray_menu_ = std::move(menu);
}

void SimShell::show_main_window() {
    std::lock_guard lock(mutex_);
    ++main_shown_;
}

// The callback runs only on the change to shown, and after the inner block has released the mutex,
// so that it may call this shell again.
void SimShell::toggle_quick() {
    {
        std::lock_guard lock(mutex_);
        quick_visible_ = !quick_visible_;
        if (!quick_visible_) return;
    }
    if (on_quick_shown) on_quick_shown();
}

void SimShell::hide_quick() {
    std::lock_guard lock(mutex_);
    quick_visible_ = false;
}

Status SimShell::register_shortcut(const std::string& accelerator) {
    std::lock_guard lock(mutex_);
    // The old shortcut goes first, so a refused key leaves none registered rather than the
    // previous one.
    shortcut_.reset();
    if (accelerator.empty() || reserved_.count(accelerator)) {
        std::string why = accelerator.empty() ? "no key given" : "the key combination is already grabbed";
        return fail("Couldn't use " + accelerator + " as a shortcut (" + why + "). Another app may already use it.");
    }
    shortcut_ = accelerator;
    return {};
}

Status SimShell::set_launch_at_login(bool enabled) {
    std::lock_guard lock(mutex_);
    launch_at_login_ = enabled;
    return {};
}

void SimShell::notify(const std::string& title, const std::string& body) {
    std::lock_guard lock(mutex_);
    notifications_.push_back(title + ": " + body);
}

// Only counts the request; the process goes on running.
void SimShell::quit() {
    std::lock_guard lock(mutex_);
    ++quit_count_;
}

// With the folder /tmp/out, the name a.json gives /tmp/out/a.json; nothing is created on the disk.
std::optional<std::filesystem::path> SimShell::choose_save_path(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (!save_folder_) return std::nullopt;
    return *save_folder_ / name;
}

std::optional<std::filesystem::path> SimShell::choose_open_path(const std::string&) {
    std::lock_guard lock(mutex_);
    return open_file_;
}

std::optional<std::filesystem::path> SimShell::choose_folder(const std::string&,
                                                             const std::optional<std::filesystem::path>&) {
    std::lock_guard lock(mutex_);
    return chosen_folder_;
}

void SimShell::set_chosen_folder(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(mutex_);
    chosen_folder_ = std::move(folder);
}

void SimShell::set_open_file(std::optional<std::filesystem::path> file) {
    std::lock_guard lock(mutex_);
    open_file_ = std::move(file);
}

void SimShell::set_save_folder(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(mutex_);
    save_folder_ = std::move(folder);
}

int SimShell::quit_count() {
    std::lock_guard lock(mutex_);
    return quit_count_;
}

std::vector<std::string> SimShell::notifications() {
    std::lock_guard lock(mutex_);
    return notifications_;
}

BoundShortcut SimShell::bound_shortcut() {
    std::lock_guard lock(mutex_);
    if (!shortcut_) return {};
    return {*shortcut_, "x11-grab"};
}

void SimShell::reserve_shortcut(const std::string& accelerator) {
    std::lock_guard lock(mutex_);
    reserved_.insert(accelerator);
}

std::optional<std::string> SimShell::shortcut() {
    std::lock_guard lock(mutex_);
    return shortcut_;
}

bool SimShell::launch_at_login() {
    std::lock_guard lock(mutex_);
    return launch_at_login_;
}

bool SimShell::quick_visible() {
    std::lock_guard lock(mutex_);
    return quick_visible_;
}

int SimShell::main_shown() {
    std::lock_guard lock(mutex_);
    return main_shown_;
}

nlohmann::ordered_json SimShell::tray_menu() {
    std::lock_guard lock(mutex_);
    return tray_menu_;
}

}  // namespace fen
