#pragma once
#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <string>

namespace fen {

// Asks where to save a file in the desktop's file chooser (GtkFileChooserNative: the portal's
// chooser where one runs, else GTK's own), over `parent`, suggesting `name` in `folder`; nothing
// when the user cancelled. Shown and answered on the GTK thread while the calling thread waits,
// so never called on the GTK thread itself.
std::optional<std::filesystem::path> ask_save_path(GtkWindow* parent, const std::string& title, const std::string& name,
                                                   const std::optional<std::filesystem::path>& folder);

// The same chooser asking for an existing file to open, starting in `folder`.
std::optional<std::filesystem::path> ask_open_path(GtkWindow* parent, const std::string& title,
                                                   const std::optional<std::filesystem::path>& folder);

// The same chooser asking for a folder, starting in `folder`.
std::optional<std::filesystem::path> ask_folder_path(GtkWindow* parent, const std::string& title,
                                                     const std::optional<std::filesystem::path>& folder);

}  // namespace fen
