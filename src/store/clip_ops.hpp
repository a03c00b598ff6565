#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "store/messages.hpp"
#include "store/store.hpp"

namespace fen {

// The clip's content is sealed and the vault key is not in the slot (or does not open it).
constexpr const char* kUnlockToSee = "Unlock Fennimar to see this";

// Command bodies for single clips and groups of clips. The caller holds the store lock, sends
// "clips-changed" (and refreshes the tray where the command asks for it) after releasing it.
// "delete_clips" is delete_clip_rows itself (store/clip_delete.hpp).

// The ClipDetail of one clip: the ClipRow members in order (snippet null), then `text` and
// `image`, the picture file (the thumbnail unless `full`) as a PNG data URL, and `pictureText`,
// the words recognised in a picture (null when there are none, or not yet). With `max_side`, a
// full picture larger than that on its longer side comes scaled down to it: the size the view
// shows it at.
constexpr int64_t kMaxPreviewSide = 16384;
Result<nlohmann::ordered_json> clip_detail(Store& store, int64_t id, bool full,
                                           std::optional<uint32_t> max_side = std::nullopt);

// The first lines of a clip's text for a quick look: at most 20 lines and 2,048 bytes, cut
// after a whole character; none for a picture or a secret. "That clip is gone", or "Unlock
// Fennimar to see this" for a sealed clip while locked.
constexpr size_t kHeadLines = 20;
constexpr size_t kHeadBytes = 2048;
Result<std::optional<std::string>> clip_head(Store& store, int64_t id);

// Sets or clears the pinned flag of these clips; ids that do not exist are passed over.
Status pin_clips(Store& store, const std::vector<int64_t>& ids, bool pinned);

// Files these clips into a folder, or takes them out of their folder with nullopt. A folder
// that does not exist fails with the database's foreign-key text.
Status move_clips(Store& store, const std::vector<int64_t>& ids, std::optional<int64_t> folder);

// Removes every clip when `everything`, else every clip that is neither pinned nor filed;
// gives the number removed. Picture files, and the old content of the pages that fell free, go
// at the erasure (store/erasure.hpp), which starts at once.
Result<int64_t> clear_history(Store& store, bool everything);

}  // namespace fen
