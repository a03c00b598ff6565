#include "platform/linux/autostart.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <system_error>

#include "base/file.hpp"
#include "base/text.hpp"
#include "platform/linux/xdg_dirs.hpp"

namespace fen {
namespace {

constexpr const char* kEntryName = "com.fennimar.app.desktop";

}  // namespace

Status set_autostart(bool enabled) {
    return enabled ? write_autostart_entry() : remove_autostart_entry();
}

Result<std::filesystem::path> autostart_entry_path() {
    auto config = config_home();
    if (!config) return tl::unexpected(config.error());
    return *config / "autostart" / kEntryName;
}

namespace {

// A string value of a key file: a backslash is written twice, control characters as \n etc.
std::string key_file_string(std::string_view text) {
    std::string value;
    for (const char c : text) {
        switch (c) {
            case '\\': value += "\\\\"; break;
            case '\n': value += "\\n"; break;
            case '\t': value += "\\t"; break;
            case '\r': value += "\\r"; break;
            default: value.push_back(c);
        }
    }
    return value;
}

}  // namespace

std::string desktop_exec_value(std::string_view executable) {
    // Two layers of escaping: the argument is quoted by the Exec rules (backslash before
    // " ` $ and \, "%%" for a percent sign), and the quoted text is then a key-file string.
    std::string quoted = "\"";
    for (const char c : executable) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
        if (c == '%') quoted.push_back('%');
        quoted.push_back(c);
    }
    quoted += "\" --hidden";
    return key_file_string(quoted);
}

Result<std::string> autostart_entry(std::string_view executable) {
    if (!is_valid_utf8(executable)) return fail("The program's path is not valid UTF-8");
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Fennimar\n"
           "Comment=Clipboard history\n"
           // The icon the package installs into the icon theme, by the application's own name,
           // so that a desktop's list of programs started at login shows Fennimar's icon.
           "Icon=com.fennimar.app\n"
           "Exec=" +
           desktop_exec_value(executable) +
           "\n"
           // Once the program is gone (a removed package), desktops skip the entry silently.
           "TryExec=" +
           key_file_string(executable) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

Status write_autostart_entry() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return fail(error.message());
    return write_autostart_entry(executable);
}

Status write_autostart_entry(const std::filesystem::path& executable) {
    std::error_code error;
    auto text = autostart_entry(executable.string());
    if (!text) return tl::unexpected(text.error());
    auto path = autostart_entry_path();
    if (!path) return tl::unexpected(path.error());

    std::filesystem::create_directories(path->parent_path(), error);
    if (error) return fail(error.message());
    return write_file_atomically(*path, *text);
}

Status remove_autostart_entry() {
    auto path = autostart_entry_path();
    if (!path) return tl::unexpected(path.error());
    std::error_code error;
    std::filesystem::remove(*path, error);
    if (error) return fail(error.message());
    return {};
}

bool session_runs_autostart(std::string_view current_desktop, bool sway_or_i3) {
    // Names as the sessions set them, compared without regard to case.
    constexpr std::string_view kOwnConfigOnly[] = {"sway", "i3", "hyprland", "river", "niri", "dwl", "qtile"};
    bool named = false;
    while (!current_desktop.empty()) {
        const size_t colon = current_desktop.find(':');
        std::string_view name = current_desktop.substr(0, colon);
        current_desktop = colon == std::string_view::npos ? std::string_view() : current_desktop.substr(colon + 1);
        if (name.empty()) continue;
        named = true;
        for (std::string_view own : kOwnConfigOnly) {
            if (name.size() == own.size() &&
                std::equal(name.begin(), name.end(), own.begin(),
                           [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; })) {
                return false;
            }
        }
    }
    // A desktop that names itself (GNOME, KDE, XFCE…) runs them; an unnamed one in sway or i3 not.
    return named || !sway_or_i3;
}

bool session_runs_autostart() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return session_runs_autostart(desktop ? desktop : "", set("SWAYSOCK") || set("I3SOCK"));
}

}  // namespace fen
