#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/error.hpp"
#include "platform/folders.hpp"

namespace fen {

// The user's home: $HOME when it is an absolute path, else the password database's entry.
Result<std::filesystem::path> home_dir();
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
Result<std::filesystem::path> config_home();

// The folder that a user-dirs.dirs text gives for a key such as "XDG_DOWNLOAD_DIR": a
// double-quoted absolute path or one starting with "$HOME", the last such line winning.
std::optional<std::filesystem::path> user_dir_entry(std::string_view user_dirs, std::string_view key,
                                                    const std::filesystem::path& home);

// Downloads and Documents as the XDG user directories name them. A folder is taken from
// user-dirs.dirs when it exists there, else ~/Downloads or ~/Documents when that exists.
// The environment is read on every call (GLib's lookup caches it for the process).
class XdgFolders final : public KnownFolders {
public:
    Result<std::filesystem::path> downloads() override;
    Result<std::filesystem::path> documents() override;
    Result<std::filesystem::path> home() override { return home_dir(); }
};

}  // namespace fen
