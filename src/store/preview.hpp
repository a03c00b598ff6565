#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "base/clip_format.hpp"

namespace fen {

// Length of a text clip's one-line preview, in characters.
constexpr size_t kPreviewChars = 160;

// The first line with visible characters, white-space runs folded to one space, cut to
// `limit` characters with "…" as the last one when longer.
std::string make_preview(std::string_view text, size_t limit);

// Lines split at "\n" (a "\r" before it belongs to the break); a final "\n" starts no line.
size_t count_lines(std::string_view text);

// A picture clip's preview: "Picture {width}×{height}".
std::string picture_preview(uint32_t width, uint32_t height);

// A files clip's preview: the file names (the last part of each path) joined by ", ", cut like a
// text's preview.
std::string files_preview(const FileList& files);

}  // namespace fen
