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
#include "store/store.hpp"
#include "store/sync_journal.hpp"
#include "sync/hlc.hpp"
#include "sync/item_state.hpp"
#include "sync/pictures.hpp"
#include "vault/key_slot.hpp"

namespace fen {

// The two directions of a sync pass over the store. The caller holds the store lock for one
// call, a batch short enough that a capture never waits for long.
//
// An item on the wire: {"u": its sync id, "s": its state (sync/item_state.hpp), "c": a clip's
// content when it lives: kind, text, source, created; a picture's file; its formats, in the item
// ("formats") or in a file of their own ("formatsFile"), see sync/formats.hpp}.
struct Exchange {
    Store& store;
    const Key& key;
    Hlc& hlc;
    int64_t now;
    // Clips that other computers deleted, for the caller to delete once the batch's transaction
    // is committed: the deletion wipes the removed text from the database's files, which it
    // cannot do inside a transaction.
    std::vector<int64_t> deleted{};
    // The sync folder and this computer's subfolder's id, for pictures.
    std::filesystem::path folder{};
    std::string device{};
    // Files of their own (pictures, larger formats) to put into this computer's subfolder once
    // the lock is released: path and plain bytes (empty for a picture that is there already).
    std::vector<std::pair<std::filesystem::path, std::vector<uint8_t>>> side_files{};
    // Picture files written into the "images" folder, to flush to disk once the lock is let go.
    std::vector<std::filesystem::path> written{};
    // Set when a clip's picture or formats could not be taken in because their file has not
    // arrived yet: the file that names them is applied again at the next pass.
    bool waiting_for_files = false;
};

// The items to send for these journal entries: each changed row's fields are stamped anew
// where they differ from what sync knew, and its whole state goes out. Sensitive clips, and
// rows gone meanwhile, give nothing. A clip filed in a folder not sent yet sends the folder.
Result<nlohmann::json> outgoing_items(Exchange& ex, const std::vector<JournalEntry>& entries);

// A page of the items sync knows, after the reference `after`, with the content of each living
// clip, for a snapshot; `after` moves to the page's last item, and is empty after the last page.
Status snapshot_items(Exchange& ex, std::string& after, int limit, nlohmann::json& out);

struct Applied {
    bool clips = false;
    bool snippets = false;
};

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
// has passed (one item at least), or until an item asks for a file (read_named_files, then call
// again from it). Gives the number of items applied.
Result<size_t> apply_items(Exchange& ex, std::span<IncomingItem> items, std::chrono::steady_clock::time_point until,
                           Applied& applied);

}  // namespace fen
