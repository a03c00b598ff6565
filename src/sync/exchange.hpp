#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "store/store.hpp"
#include "store/sync_journal.hpp"
#include "sync/hlc.hpp"
#include "vault/key_slot.hpp"

namespace fen {

// The two directions of a sync pass over the store: what this computer sends here, what it
// takes in from the others in sync/apply.hpp. The caller holds the store lock for one call, a
// batch short enough that a capture never waits for long.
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
// where they differ from what sync knew, and its whole state goes out. Sensitive clips, lists
// of copied files, and rows gone meanwhile, give nothing. A clip filed in a folder not sent yet
// sends the folder.
Result<nlohmann::json> outgoing_items(Exchange& ex, const std::vector<JournalEntry>& entries);

// A page of the items sync knows, after the reference `after`, with the content of each living
// clip, for a snapshot; `after` moves to the page's last item, and is empty after the last page.
Status snapshot_items(Exchange& ex, std::string& after, int limit, nlohmann::json& out);

struct Applied {
    bool clips = false;
    bool snippets = false;
};

}  // namespace fen
