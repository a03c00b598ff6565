/*
 * Translates between the clipboard's ways of naming copied files and one list of paths with a cut
 * or copy mark. Reading splits a format's bytes into lines, decodes each file URI and drops what
 * is no local path; writing encodes the paths again and adds the forms that are absent. The GNOME
 * form carries the mark in its first line, while the plain URI list needs a separate KDE format
 * for it.
 */
#include "base/clip_format.hpp"

#include <algorithm>
#include <array>

namespace fen {

namespace {

// The spans handed out below point into these two arrays, which last as long as the program.
constexpr std::array<std::string_view, 5> kKept = {kHtmlFormat, kRtfFormat, kUriListFormat, kGnomeFilesFormat,
                                                   kKdeCutFormat};
constexpr std::array<std::string_view, 5> kPlain = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING",
                                                    "TEXT"};

// Gives -1 for a character that is no hex digit, which path_from_file_uri takes as a sign to keep
// the percent sign as it stands.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The lines of a list, without their CR LF or LF, empty lines and "#" comments left out.
std::vector<std::string_view> list_lines(std::string_view text) {
    // The views point into `text`, which must outlive them. "a\r\nb" gives "a" and "b": the last
    // line needs no LF, because its end is then the end of the text, and the next start lies past
    // it and ends the loop.
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Some programs end the text with a NUL, as X11 text targets may.
        while (!line.empty() && line.back() == '\0') line.remove_suffix(1);
        if (!line.empty() && line.front() != '#') lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Keeps the order but skips URIs that give no local path, so the result can be shorter than the
// input or empty.
std::vector<std::string> paths_of(std::span<const std::string_view> uris) {
    std::vector<std::string> paths;
    for (auto uri : uris)
        if (auto path = path_from_file_uri(uri)) paths.push_back(std::move(*path));
    return paths;
}

}  // namespace

std::span<const std::string_view> kept_formats() { return kKept; }
std::span<const std::string_view> plain_text_formats() { return kPlain; }

// The first exact match, or null. The pointer leads into the caller's formats and is valid only
// while they stay in place.
const ClipFormat* find_format(std::span<const ClipFormat> formats, std::string_view mime) {
    auto it = std::find_if(formats.begin(), formats.end(), [&](const ClipFormat& f) { return f.mime == mime; });
    return it == formats.end() ? nullptr : &*it;
}

// Works byte by byte, so a space becomes %20 and the two UTF-8 bytes of "é" become %C3%A9. The
// percent sign is encoded too, so path_from_file_uri gives back the same absolute path.
std::string file_uri(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path) {
        // Where char is signed, a byte above 127 would be negative and index outside kHex.
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                           c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(kHex[u >> 4]);
            uri.push_back(kHex[u & 15]);
        }
    }
    return uri;
}

std::optional<std::string> path_from_file_uri(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.substr(0, scheme.size()) != scheme) return std::nullopt;
    std::string_view rest = uri.substr(scheme.size());
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest = rest.substr(slash);
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        // Both digits must lie inside the text. An escape that is cut short or has other
        // characters, such as "%4" at the end or "%zz", is copied literally.
        if (rest[i] == '%' && i + 2 < rest.size()) {
            const int high = hex_value(rest[i + 1]), low = hex_value(rest[i + 2]);
            if (high >= 0 && low >= 0) {
                path.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        path.push_back(rest[i]);
    }
    // A NUL inside would cut the path short wherever it is used.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

// The GNOME form is tried first. The URI list counts only when that gave no path, and nothing is
// returned when neither does, so a returned list has at least one path.
std::optional<FileList> files_from_formats(std::span<const ClipFormat> formats) {
    FileList files;
    if (const ClipFormat* gnome = find_format(formats, kGnomeFilesFormat)) {
        auto lines = list_lines(gnome->bytes);
        if (!lines.empty() && (lines.front() == "copy" || lines.front() == "cut")) {
            files.cut = lines.front() == "cut";
            files.paths = paths_of(std::span(lines).subspan(1));
        }
    }
    if (files.paths.empty()) {
        if (const ClipFormat* list = find_format(formats, kUriListFormat)) {
            auto lines = list_lines(list->bytes);
            files.paths = paths_of(lines);
            const ClipFormat* mark = find_format(formats, kKdeCutFormat);
            // Assigned in either case, so a cut read from a GNOME list without usable paths does
            // not carry over to this list.
            files.cut = mark && !mark->bytes.empty() && mark->bytes.front() == '1';
        }
    }
    if (files.paths.empty()) return std::nullopt;
    return files;
}

std::string paths_text(const FileList& files) {
    std::string text;
    for (size_t i = 0; i < files.paths.size(); ++i) {
        if (i) text += '\n';
        text += files.paths[i];
    }
    return text;
}

// Formats already present stay untouched; only absent ones are added. In the URI list every line
// ends in CR LF, while the GNOME form begins with the word and puts an LF before each URI, with
// none at the end.
std::vector<ClipFormat> with_file_list_forms(std::vector<ClipFormat> formats, const FileList& files) {
    if (!find_format(formats, kUriListFormat)) {
        std::string list;
        for (const auto& path : files.paths) list += file_uri(path) + "\r\n";
        formats.push_back({std::string(kUriListFormat), std::move(list)});
    }
    if (!find_format(formats, kGnomeFilesFormat)) {
        std::string list = files.cut ? "cut" : "copy";
        for (const auto& path : files.paths) list += "\n" + file_uri(path);
        formats.push_back({std::string(kGnomeFilesFormat), std::move(list)});
    }
    // Added for a cut only, since files_from_formats reads a URI list without this mark as a copy.
    if (files.cut && !find_format(formats, kKdeCutFormat)) formats.push_back({std::string(kKdeCutFormat), "1"});
    return formats;
}

}  // namespace fen
