#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clip_format.hpp"
#include "base/error.hpp"
#include "sync/exchange.hpp"
#include "sync/item_state.hpp"
#include "sync/pictures.hpp"
#include "vault/key_slot.hpp"

namespace fen {

// Taking in another computer's items: read and checked without the store lock first, then
// applied under it in batches that end after a given time.

// An item from another computer, read and checked without the store lock: its state, and for a
// clip what adding it here takes that does not come from the database (its text checked against
// its id, with its preview and lines; its formats checked against their digest). A picture, and
// formats in a file of their own, are read only when apply_items asks for them.
struct IncomingItem {
    std::string uid;
    ItemState state;
    nlohmann::json content;
    // A text clip's, when it is what its id says.
    struct Text {
        std::string kind, text, preview;
        int64_t lines = 1;
    };
    std::optional<Text> text;
    // The formats its state names, when it carries them: empty for none. Unset when its state
    // names none (a version without formats wrote it) or it carries other formats than it names.
    std::optional<std::vector<ClipFormat>> formats;
    // What apply_items asked for: its picture, or its formats from their file, read by
    // read_named_files before the item is applied; whether they were read (the picture is set
    // when it is what the id says), and whether the file was not there (yet).
    bool wants_picture = false, wants_formats = false;
    std::optional<ReceivedPicture> picture;
    bool picture_tried = false, formats_tried = false;
    bool picture_missing = false, formats_missing = false;
};

// Reads items from a file; items that do not read are left out.
std::vector<IncomingItem> prepare_items(const std::vector<const nlohmann::json*>& items);
// Reads what apply_items asked for from the folder, without the store lock.
void read_named_files(const Key& key, const std::filesystem::path& folder, IncomingItem& item);

// Merges items from another computer, from the first, and brings the store's rows in line: a
// clip that lives is added (one per content: a copy made here too is the same clip) or updated,
// one deleted goes (into `deleted`); the same for folders and snippets. Goes on until `until`
// has passed or a few clips are to be deleted (one item at least), or until an item asks for a
// file (read_named_files, then call again from it). Gives the number of items applied.
Result<size_t> apply_items(Exchange& ex, std::span<IncomingItem> items, std::chrono::steady_clock::time_point until,
                           Applied& applied);

}  // namespace fen
