#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "store/db.hpp"
#include "store/store.hpp"

namespace fen {

// The select list of every statement that reads clip rows; a search adds its excerpt as
// column 17.
constexpr const char* CLIP_COLUMNS =
    "c.id, c.kind, c.text, c.preview, c.cipher, c.created_at, c.used_at, c.uses, c.pinned, c.folder_id, "
    "c.sensitive, c.source, c.width, c.height, c.bytes, c.lines, c.image";

// What replaces the preview of a sensitive clip.
constexpr const char* kMaskedPreview = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022 (hidden)";

// One clip as lists show it.
struct ClipRow {
    int64_t id = 0;
    std::string kind;
    std::string preview;
    std::optional<std::string> snippet;
    int64_t createdAt = 0;
    int64_t usedAt = 0;
    int64_t uses = 0;
    bool pinned = false;
    std::optional<int64_t> folderId;
    bool sensitive = false;
    std::optional<std::string> source;
    std::optional<int64_t> width;
    std::optional<int64_t> height;
    int64_t bytes = 0;
    int64_t lines = 1;
    bool locked = false;
    // A search found its words in the text recognised in the picture.
    bool inPicture = false;

    // For the store's own use; never sent.
    std::optional<std::string> text;
    std::optional<std::vector<uint8_t>> cipher;
    std::optional<std::string> image;
};

// Reads columns 0-16 of CLIP_COLUMNS, and column 17 into `snippet` when asked.
enum class WithExcerpt { No, Yes };
ClipRow read_clip_row(const Statement& stmt, WithExcerpt excerpt);

// Opens sealed content with the key in the slot (a row that cannot be opened comes back
// locked with an empty preview) and masks the preview of a sensitive clip. Never fails.
ClipRow open_clip_row(const Store& store, ClipRow row);

// Every row of `stmt` (columns 0-16 of CLIP_COLUMNS), opened, by its id: for a list of ids
// whose order the caller puts back.
Result<std::unordered_map<int64_t, ClipRow>> opened_rows_by_id(const Store& store, Statement& stmt);

// The JSON members sent to the front end, in their fixed order.
nlohmann::ordered_json clip_row_json(const ClipRow& row);

}  // namespace fen
