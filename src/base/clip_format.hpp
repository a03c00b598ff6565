#pragma once
// The clipboard formats a clip keeps beside its plain text: the formatting programs offer
// (HTML, RTF) and the lists of copied files that file managers exchange. The plain text stays
// what is classified, searched, previewed and hashed; these only go back on the clipboard.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fen {

// One kept format: its MIME type (the X11 target of the same name) and the bytes as offered.
struct ClipFormat {
    std::string mime;
    std::string bytes;

    bool operator==(const ClipFormat&) const = default;
};

constexpr std::string_view kHtmlFormat = "text/html";
constexpr std::string_view kRtfFormat = "text/rtf";
constexpr std::string_view kUriListFormat = "text/uri-list";
// GNOME's and Xfce's file managers: "copy" or "cut", then one URI a line.
constexpr std::string_view kGnomeFilesFormat = "x-special/gnome-copied-files";
// KDE's mark of a cut (the bytes "1"); the list itself travels as text/uri-list.
constexpr std::string_view kKdeCutFormat = "application/x-kde-cutselection";

// Every format a clip may keep, in the order they are read and offered again.
std::span<const std::string_view> kept_formats();
// The plain-text names a text is offered under: X11 targets and Wayland MIME types alike.
std::span<const std::string_view> plain_text_formats();

// Files copied in a file manager: their paths, and whether they were cut rather than copied.
struct FileList {
    std::vector<std::string> paths;
    bool cut = false;
};

// The files a clipboard's kept formats name, or nothing when they name none: the GNOME list
// first (it carries the copy or cut word), else text/uri-list with KDE's cut mark. Only local
// file URIs count; percent escapes are decoded.
std::optional<FileList> files_from_formats(std::span<const ClipFormat> formats);
// The paths one a line, as a files clip's plain text.
std::string paths_text(const FileList& files);
// The list forms file managers read, for those of `formats` that lack them: a text/uri-list and
// the GNOME list (and KDE's mark of a cut). Formats already there are kept as they are.
std::vector<ClipFormat> with_file_list_forms(std::vector<ClipFormat> formats, const FileList& files);

// A file URI for a local path, with the characters outside the URI's unreserved set escaped.
std::string file_uri(std::string_view path);
// The local path of a "file://" URI (with an empty or "localhost" host), or nothing.
std::optional<std::string> path_from_file_uri(std::string_view uri);

// The one kept format with that MIME type, or none.
const ClipFormat* find_format(std::span<const ClipFormat> formats, std::string_view mime);

}  // namespace fen
