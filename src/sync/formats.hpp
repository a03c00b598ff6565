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

// Up to this many bytes of formats go in the wire item; more go in a file of their own. A file
// takes at least a block of the disk (4 KiB), and a sync program's record of it, so formats
// below a block cost less inside the wire item, even carried again by later snapshots.
constexpr size_t kInlineFormatsBytes = 4096;

// The formats that travel: the kept ones but the lists of copied files, which name files of
// this computer, and any above the texts' limit or of a type this version does not keep.
std::vector<ClipFormat> travelling_formats(std::span<const ClipFormat> formats);
size_t formats_size(std::span<const ClipFormat> formats);

// The field's value: the digest of the formats in order, or null for none.
nlohmann::json formats_digest(std::span<const ClipFormat> formats);

// [{"mime", "data": base64}], and back; none for anything else.
nlohmann::json formats_json(std::span<const ClipFormat> formats);
std::optional<std::vector<ClipFormat>> read_formats_json(const nlohmann::json& json);

}  // namespace fen
