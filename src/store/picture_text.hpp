#pragma once
// The words recognised in picture clips: one row per picture that recognition has finished
// with (an empty text when it found none), kept in a table of its own beside the clip and
// removed with it. Its full-text index uses the clips' tokenizer. While the vault is on, the
// text is sealed with the data key and the index holds nothing. Every call here happens under
// the store lock.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "store/db.hpp"
#include "store/store.hpp"
#include "vault/key_slot.hpp"

namespace fen {

// Creates the table, its index and triggers when missing, so that a database made before
// pictures were read gains them at its next start; changes nothing on later starts.
Status ensure_picture_text_schema(Db& db);

// A picture clip that recognition has not finished with yet.
struct PendingPicture {
    int64_t id = 0;
    std::string image;  // the picture files' base name
};

// The newest picture clip without a recognised text, if any.
Result<std::optional<PendingPicture>> next_unread_picture(Db& db);

// Stores the recognised text of a picture clip, sealed when the store holds the data key.
// A clip deleted in the meantime is passed over.
Status write_picture_text(Store& store, int64_t clip_id, std::string_view text);

// The recognised text of a clip: none when there is none (not read yet, no text found, not a
// picture) or it cannot be opened (the vault is locked).
Result<std::optional<std::string>> read_picture_text(Store& store, int64_t clip_id);

// Removes every recognised text, leaving none of their words in the index or the log. Gives
// the number removed.
Result<int64_t> remove_picture_texts(Store& store);

// Whether any of these clips (ids as an "IN" list) has words in the picture texts' index.
Result<bool> has_picture_words(Db& db, const std::string& id_list);
// Merges the picture texts' index so that words of removed rows leave its segments.
Status merge_picture_text_index(Db& db);

// Turning the vault on: seals every plain text (the caller's transaction holds the change).
Status seal_picture_texts(Db& db, std::span<const uint8_t, kKeyBytes> key);
// After sealing has committed: reads the index again from the now empty texts.
Status rebuild_picture_text_index(Db& db);
// Turning the vault off: opens every sealed text. One that cannot be opened is removed, and
// its picture is read again later.
Status open_picture_texts(Db& db, std::span<const uint8_t, kKeyBytes> key);

// The export's "pictureTexts": for every picture with a recognised text, oldest first, the
// members createdAt, folderId, pinned, text and uses.
Result<nlohmann::json> export_picture_texts(Store& store);

}  // namespace fen
