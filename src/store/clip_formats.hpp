#pragma once
// The formats a clip keeps beside its plain text (HTML, RTF, lists of copied files), one row
// per clip and MIME type in a table of their own that goes with the clip (a foreign key with
// ON DELETE CASCADE, so every deletion of clips takes them too, zeroed by secure_delete). While
// the vault is on the bytes are sealed with the data key like the clip's text. Every call here
// happens under the store lock.
#include <cstdint>
#include <span>
#include <vector>

#include "base/clip_format.hpp"
#include "base/error.hpp"
#include "store/db.hpp"
#include "store/store.hpp"
#include "vault/key_slot.hpp"

namespace fen {

// Creates the table when missing, so that an older database gains it at its next start;
// changes nothing on later starts.
Status ensure_clip_formats_schema(Db& db);

// Replaces the clip's kept formats with these (none removes them), sealed when the store
// holds the data key.
Status write_clip_formats(Store& store, int64_t clip_id, std::span<const ClipFormat> formats);

// The clip's kept formats in the order of kept_formats(); none while the vault is locked or
// for a clip that keeps none. A sealed format that does not open is left out.
Result<std::vector<ClipFormat>> read_clip_formats(Store& store, int64_t clip_id);

// Turning the vault on: seals every plain format (the caller's transaction holds the change).
Status seal_clip_formats(Db& db, std::span<const uint8_t, kKeyBytes> key);
// Turning the vault off: opens every sealed format; one that does not open fails the whole.
Status open_clip_formats(Db& db, std::span<const uint8_t, kKeyBytes> key);

}  // namespace fen
