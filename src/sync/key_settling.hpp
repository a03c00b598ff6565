#pragma once
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/locks.hpp"
#include "store/store.hpp"
#include "sync/sync_runtime.hpp"
#include "sync/sync_tables.hpp"
#include "vault/key_slot.hpp"

namespace fen {

// Two computers that turn sync on at the same moment, before either has seen the other's key
// file, each make their own; the sync program then keeps one under the folder's name and the
// other as a copy. Every computer settles on the same key (sync/sync_key.hpp: of the key files
// the passphrase opens, the oldest), and one whose key lost moves to the winner: its
// records sealed again, a snapshot of everything under the new key, its files under the old
// one dropped. Moving needs the passphrase, held since the turn-on; after a restart the user is
// asked for it again.

constexpr const char* kJoinAtTheSameTime =
    "Another computer turned sync on at the same time. Enter the sync passphrase again to join it.";
constexpr const char* kFolderKeyChanged =
    "The sync folder's key has changed since sync was turned on here. Enter the sync passphrase your other "
    "computers use to join it again.";

struct SettledKey {
    // False when the pass must stop: the report's `rejoin` says what the user is to do.
    bool go_on = false;
    // This computer moved to the winning key in this pass: it writes a snapshot under it and
    // drops its own files before that at once (nobody can read them any more).
    bool moved = false;
    // The other keys the passphrase opens: another computer's files under one of them are on
    // their way to being sealed again, not damaged.
    std::vector<Key> others;
};

// Called by the pass, holding the pass lock, before anything is read or written. `key` and
// `config` are this computer's and change when it moves.
Result<SettledKey> settle_folder_key(Locked<Store>& store, SyncRuntime& runtime, SyncConfig& config, Key& key,
                                     SyncReport& report);

// The passphrase entered again after the program restarted (or the folder's key changed): it
// must open one of the folder's key files, else kWrongSyncPassphrase and nothing changes. The
// next pass then settles the key. Holds the pass lock.
Status sync_rejoin(Locked<Store>& store, SyncRuntime& runtime, std::string_view passphrase);

}  // namespace fen
