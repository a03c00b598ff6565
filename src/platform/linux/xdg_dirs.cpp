/*
 * Finds the user's home, config, Downloads and Documents folders on Linux. A folder lookup first
 * tries the entry in user-dirs.dirs under the config folder, then a fixed name under home, and
 * accepts either only if it is an existing directory. Nothing is cached, so each call reads the
 * environment and the file again.
 */
#include "platform/linux/xdg_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fen {
namespace {

std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;  // relative values are to be ignored
    return path;
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The text between the double quotes of a value, with backslash escapes undone.
std::optional<std::string> unquote(std::string_view value) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
    value = value.substr(1, value.size() - 2);
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out.push_back(value[i]);
    }
    return out;
}

// A file that can't be opened gives an empty string, which user_dir then treats like a file
// without the entry.
std::string read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool is_folder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

Result<std::filesystem::path> user_dir(std::string_view key, std::string_view fallback, const char* missing) {
    const auto home = home_dir();
    if (const auto config = config_home()) {
        const std::string user_dirs = read_text_file(*config / "user-dirs.dirs");
        // Without a home folder neither the entry nor the fallback is tried, and the lookup ends
        // in the caller's message.
        if (home) {
            if (auto entry = user_dir_entry(user_dirs, key, *home); entry && is_folder(*entry)) return *entry;
        }
    }
    if (home && is_folder(*home / fallback)) return *home / fallback;
    return fail(missing);
}

}  // namespace

Result<std::filesystem::path> home_dir() {
    if (auto home = absolute_env("HOME")) return *home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r can return 0 and still find no user, hence the check on found. Its strings live
    // in buffer, so the path is built before that goes away.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return std::filesystem::path(found->pw_dir);
    return fail("Couldn't find your home folder");
}

Result<std::filesystem::path> config_home() {
    if (auto config = absolute_env("XDG_CONFIG_HOME")) return *config;
    auto home = home_dir();
    if (!home) return tl::unexpected(home.error());
    return *home / ".config";
}

std::optional<std::filesystem::path> user_dir_entry(std::string_view user_dirs, std::string_view key,
                                                    const std::filesystem::path& home) {
    std::optional<std::filesystem::path> found;
    size_t start = 0;
    // With the text "a\nb" (size 3), start goes 0, 2, 4 and the loop ends; the last line needs no
    // newline.
    while (start <= user_dirs.size()) {
        size_t end = user_dirs.find('\n', start);
        if (end == std::string_view::npos) end = user_dirs.size();
        std::string_view line = trim_blanks(user_dirs.substr(start, end - start));
        start = end + 1;

        // This is only a prefix match. For a longer name such as XDG_DOWNLOAD_DIRS, the leftover
        // "S" fails the test for '=' below.
        if (line.empty() || line.front() == '#' || !line.starts_with(key)) continue;
        line = trim_blanks(line.substr(key.size()));
        if (line.empty() || line.front() != '=') continue;
        auto value = unquote(trim_blanks(line.substr(1)));
        if (!value) continue;

        std::string path;
        // "$HOME" must stand alone or be followed by a slash: "$HOME/Files" is expanded, while
        // "$HOMEX" and relative paths are skipped.
        if (value->starts_with("$HOME") && (value->size() == 5 || (*value)[5] == '/'))
            path = home.string() + value->substr(5);
        else if (value->starts_with('/'))
            path = *value;
        else
            continue;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        // A later valid line replaces an earlier one, while a malformed one leaves it in place.
        // Normalising works on the text alone, so the folder need not exist here.
        found = std::filesystem::path(path).lexically_normal();
    }
    return found;
}

Result<std::filesystem::path> XdgFolders::downloads() {
    return user_dir("XDG_DOWNLOAD_DIR", "Downloads", "Couldn't find your Downloads folder");
}

Result<std::filesystem::path> XdgFolders::documents() {
    return user_dir("XDG_DOCUMENTS_DIR", "Documents", "Couldn't find your Documents folder");
}

}  // namespace fen
