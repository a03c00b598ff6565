#pragma once
#include <optional>
#include <string_view>

namespace fen {

// Files: a list of files copied in a file manager, known from the clipboard's formats.
enum class ClipKind { Text, Link, Email, Color, Number, Code, Path, Image, Files };

// The stored lower-case name: "text", "link", "email", "color", "number", "code", "path", "image",
// "files".
std::string_view kind_name(ClipKind kind);
// The kind with exactly that name (lower case), or nothing.
std::optional<ClipKind> kind_from_name(std::string_view name);

// The kind of a trimmed text: the single-line patterns for short one-line texts, else the
// code score. Never gives Image or Files.
ClipKind detect_kind(std::string_view trimmed);

}  // namespace fen
