#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "store/store.hpp"

namespace fen {

// What the user changed since the last sync pass: which rows, not how. The pass reads the rows
// as they are now and works out what to send, so a change point only has to say "this row".
// The journal exists only while sync is on; with it off, noting a change does nothing.

enum class Synced { Clip, Folder, Snippet };
enum class Change { Saved, Deleted };

struct JournalEntry {
    // Its place in the journal; a row noted again after it was read gets a new one.
    int64_t seq = 0;
    Synced what = Synced::Clip;
    int64_t id = 0;
    Change change = Change::Saved;
    // A deleted clip's hash as it was stored, so that a clip never sent can still be named.
    std::optional<std::string> hash;
};

// Creates the journal and turns noting on (sync turned on), or drops it (sync turned off).
Status start_sync_journal(Store& store);
Status stop_sync_journal(Store& store);
// Whether the journal exists, for the store's opening.
bool sync_journal_exists(Db& db);

// Notes rows the user saved or deleted. A deletion is noted before the rows go. Nothing while
// sync is off; a failure is ignored, as the next full pass sends the row anyway.
void note_change(Store& store, Synced what, const std::vector<int64_t>& ids, Change change = Change::Saved);

// Notes every folder, snippet and clip but the sensitive ones: the whole history goes out
// when sync is turned on.
Status note_everything(Store& store);

// The entries after `after_seq`, oldest first, up to `limit`, and their removal once they
// have been sent.
Result<std::vector<JournalEntry>> read_journal(Db& db, int64_t after_seq, int limit);
Status forget_journal(Db& db, const std::vector<JournalEntry>& entries);

}  // namespace fen
