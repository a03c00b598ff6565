#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "store/store.hpp"
#include "sync/item_state.hpp"

namespace fen {

// What this computer keeps of sync in its own database. The caller holds the store lock.

// The settings row "sync": the folder, this computer's id there, and its counters.
struct SyncConfig {
    std::filesystem::path folder;
    std::string device;
    // The number of the next file this computer writes.
    int64_t next_seq = 1;
    // The clock's last reading.
    int64_t hlc_wall = -1;
    int64_t hlc_count = 0;
    // The number of this computer's last snapshot, 0 before the first.
    int64_t snapshot_seq = 0;
    // Files written since that snapshot.
    int64_t since_snapshot = 0;
    // Whether this computer has applied changes of others since it last wrote a file, and so
    // owes them word of what it has read (a file without changes, if it has none of its own).
    // A file without changes does not call for such word in turn.
    bool owes_receipt = false;
    // Pictures of this computer's subfolder that its last snapshot no longer names: they go with
    // the files before the snapshot.
    std::vector<std::string> stale_pictures;
    // The salts of the folder's key files that the sync passphrase does not open (a computer
    // turned on at the same moment with another passphrase): they have no say in which key the
    // folder uses.
    std::vector<std::string> foreign_keys;
};

std::optional<SyncConfig> load_sync_config(Db& db);
Status save_sync_config(Db& db, const SyncConfig& config);

// Creates the tables (sync turned on) or drops them with the settings row (turned off).
Status create_sync_tables(Db& db);
Status drop_sync_tables(Db& db);

// One clip, folder or snippet as sync knows it. Its row is found by a reference keyed with the
// sync key, and its state is sealed under that key, so the database says nothing more of the
// clip than its own row does.
struct SyncItem {
    // "t:" and the digest of a clip's text; a folder's or snippet's random id.
    std::string uid;
    ItemState state;
    // The row of this computer that it is, and that row's hash for a clip (ids can be reused).
    std::optional<int64_t> local_id;
    std::string local_hash;
    // For a clip that retention removed here: the capture it had then. It comes back only once
    // it is copied again somewhere.
    Stamp dropped;
    // For a clip: the value of its "formats" field (sync/formats.hpp) that the local row's
    // formats are, as sync last wrote or sent them; unset when sync has not known it yet. A
    // change of the row's formats shows against it, and so do newer formats from elsewhere
    // whose bytes have not arrived yet.
    std::optional<nlohmann::json> formats_here;
};

std::string item_ref(const Key& key, const std::string& uid);
Result<std::optional<SyncItem>> load_item(Db& db, const Key& key, const std::string& uid);
// The item whose local row has this id.
Result<std::optional<SyncItem>> load_item_by_local(Db& db, const Key& key, ItemType type, int64_t local_id);
Status save_item(Db& db, const Key& key, const SyncItem& item);
// The items after the reference `after` (empty for the first), in the order of their references,
// up to `limit`: a snapshot reads them a batch at a time. Gives each item's reference too.
Result<std::vector<std::pair<std::string, SyncItem>>> load_items_page(Db& db, const Key& key, const std::string& after,
                                                                      int limit);

// Files of other devices already applied: each one, and for each device the snapshot that
// holds all its files before it.
struct AppliedFiles {
    std::set<std::pair<std::string, int64_t>> files;
    std::map<std::string, int64_t> covered;

    bool contains(const std::string& device, int64_t seq) const {
        auto c = covered.find(device);
        return files.contains({device, seq}) || (c != covered.end() && seq < c->second);
    }
};
enum class Covers { OneFile, AllBefore };
Result<AppliedFiles> load_applied(Db& db);
Status mark_applied(Db& db, const std::string& device, int64_t seq, Covers covers);
// The highest applied file of each device, told to the others in each file written.
Result<std::map<std::string, int64_t>> applied_horizon(Db& db);

// The other computers: their names (sealed), when each was last heard from, and which of this
// computer's files each had read.
struct KnownDevice {
    std::string device;
    std::string name;
    int64_t heard = 0;
    int64_t read_of_ours = 0;
};
Status save_device(Db& db, const Key& key, const KnownDevice& device);
Result<std::vector<KnownDevice>> load_devices(Db& db, const Key& key);

// Looks at up to `limit` items after the reference `after` (empty for the first) and seals those
// still under `from` again under `to`, with their references keyed anew; `after` moves to the
// last one looked at, and is empty once every item has been. The caller repeats it, a
// transaction each time. An item met again under its new reference is passed by, so the work
// also goes on where a crash left it. Then the devices' names, all at once (there are a few).
Status reseal_items(Db& db, const Key& from, const Key& to, std::string& after, int limit);
Status reseal_devices(Db& db, const Key& from, const Key& to);

}  // namespace fen
