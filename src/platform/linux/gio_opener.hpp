#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "platform/opener.hpp"

namespace fen {

// Opens links and shows files through the desktop: GIO's default handler for a URI, and
// the file manager's org.freedesktop.FileManager1 D-Bus interface for showing an item.
class GioOpener final : public Opener {
public:
    // Each step takes one URI; tests replace them.
    using UriAction = std::function<Status(const std::string& uri)>;

    GioOpener();
    GioOpener(UriAction launch, UriAction show_item);

    Status open_link(const std::string& url) override;
    // Asks the file manager to show the item selected; when no file manager answers on
    // the session bus, opens the folder that contains it instead.
    Status reveal_path(const std::string& path) override;

private:
    UriAction launch_;
    UriAction show_item_;
};

// Hands a URI to the default handler for its scheme or file type; the URI is passed to
// the handler as one argument, never through a shell.
Status launch_default_handler(const std::string& uri);
// org.freedesktop.FileManager1.ShowItems on the session bus, with a short timeout.
Status show_item_in_file_manager(const std::string& uri);

// The file:// URI of an absolute path, escaped as URIs require.
std::string file_uri(const std::filesystem::path& path);
// The folder that holds a file or folder; the root holds itself.
std::filesystem::path containing_folder(const std::filesystem::path& path);

}  // namespace fen
