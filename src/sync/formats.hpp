#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clip_format.hpp"

namespace fen {

// A clip's kept formats (HTML, RTF) on their way to the other computers. They are one field of
// the clip's state, "formats", whose value is their digest (null for none): the same text
// copied again with other formatting is the same clip, and the newest copy's formats replace
// the older ones as any field's later value does. The bytes go beside the field's change: in
// the wire item when they are small, in a sealed file of their own (sync/side_file.hpp,
// "formats/") when they are larger, so that each snapshot names them instead of carrying them
// again.

// Up to this many bytes of formats (a short copy from a browser) go in the wire item, and so
// again in every snapshot while the clip lives; more go in a file of their own, written once,
// which each snapshot names in a few dozen bytes. Below this a file would cost more than it
// saves: a block of the disk (4 KiB) and a sync program's record for what takes under 1.4 KiB
// (base64) in a snapshot; above it the snapshots would soon carry them more often than the file
// costs once.
constexpr size_t kInlineFormatsBytes = 1024;

// The formats that travel: the kept ones but the lists of copied files, which name files of
// this computer, and any above the texts' limit or of a type this version does not keep.
std::vector<ClipFormat> travelling_formats(std::span<const ClipFormat> formats);
size_t formats_size(std::span<const ClipFormat> formats);

// The field's value: the digest of the formats in order, or null for none.
nlohmann::json formats_digest(std::span<const ClipFormat> formats);

// In the wire item: [{"mime", "data": base64}], and back; none for anything else.
nlohmann::json formats_json(std::span<const ClipFormat> formats);
std::optional<std::vector<ClipFormat>> read_formats_json(const nlohmann::json& json);
// In a file of their own: each type, its length in decimal and its bytes, the first two ended
// by a line feed; and back, none for anything else. The digest is that of these bytes.
std::string formats_bytes(std::span<const ClipFormat> formats);
std::optional<std::vector<ClipFormat>> read_formats_bytes(std::string_view bytes);

}  // namespace fen
