#include "sync/key_settling.hpp"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "store/messages.hpp"
#include "store/vault_state.hpp"
#include "sync/sync_key.hpp"
#include "vault/key_wipe.hpp"

namespace fen {

namespace {

// Items looked at per hold of the store lock, each batch one transaction: with its commit about
// as long a hold as a capture's (bench_sync_move).
constexpr int kResealBatch = 20;

constexpr const char* kSyncIsOff = "Sync is off";

// Seals this computer's records under `to`; `from` is kept beside the key until the work is
// done, so that a crash in the middle is finished at the next pass.
Status reseal_records(Locked<Store>& locked, const Key& from, const Key& to) {
    std::string after;
    while (true) {
        {
            auto store = locked.lock();
            auto tx = Transaction::begin(store->db);
            if (!tx) return tl::unexpected(tx.error());
            if (auto r = reseal_items(store->db, from, to, after, kResealBatch); !r) return r;
            if (after.empty()) {
                if (auto r = reseal_devices(store->db, from, to); !r) return r;
                if (auto r = tx->commit(); !r) return r;
                remove_previous_sync_key(*store);
                return {};
            }
            if (auto r = tx->commit(); !r) return r;
        }
        // The store's mutex is not fair: let a waiting capture in between batches.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

Status move_to_key(Locked<Store>& locked, const Key& from, const Key& to) {
    {
        auto store = locked.lock();
        // Locked meanwhile: the keys would go to disk in the clear. The lock forgot the
        // passphrase too, so the user is asked for it once the vault is open again.
        if (vault_state(*store) == VaultState::Locked) return fail(kUnlockFirst);
        if (auto r = save_previous_sync_key(*store, from); !r) return r;
        if (auto r = save_local_sync_key(*store, to); !r) return r;
    }
    return reseal_records(locked, from, to);
}

bool is_foreign(const SyncConfig& config, const FolderKeyFile& file) {
    const auto& foreign = config.foreign_keys;
    return std::find(foreign.begin(), foreign.end(), file.salt_text()) != foreign.end();
}

// Without the passphrase: whether this computer's key is the one the folder settles on, as far
// as it can tell. A key file before its own that it cannot open may be another computer's
// made with the same passphrase, and only the passphrase can say. What it tells the user: when
// its own key file is still there, or it has never read another computer's file (a sync
// program may keep only one of two key files made at once, Syncthing does), another computer
// turned sync on at the same moment; otherwise the folder's key changed.
const char* needs_passphrase(const std::vector<FolderKeyFile>& files, const SyncConfig& config, const Key& key,
                             bool heard_from_others) {
    for (const auto& file : files) {
        if (is_foreign(config, file)) continue;
        if (key_opens(file, key)) return nullptr;
        const bool own_file_there =
            std::any_of(files.begin(), files.end(), [&](const auto& f) { return key_opens(f, key); });
        return own_file_there || !heard_from_others ? kJoinAtTheSameTime : kFolderKeyChanged;
    }
    return heard_from_others ? kFolderKeyChanged : kJoinAtTheSameTime;
}

}  // namespace

Result<SettledKey> settle_folder_key(Locked<Store>& locked, SyncRuntime& runtime, SyncConfig& config, Key& key,
                                     SyncReport& report) {
    SettledKey settled;
    std::optional<Key> previous;
    bool heard_from_others = false;
    {
        auto store = locked.lock();
        previous = load_previous_sync_key(*store);
        auto horizon = applied_horizon(store->db);
        heard_from_others = horizon && !horizon->empty();
    }
    if (previous) {
        // A move that a crash cut short.
        KeyWipe wipe(*previous);
        if (auto r = reseal_records(locked, *previous, key); !r) return tl::unexpected(r.error());
        settled.moved = true;
    }
    auto files = read_folder_keys(config.folder);
    if (!files) return tl::unexpected(files.error());
    if (files->empty()) return fail("The sync folder's " + std::string(kFolderKeyFile) + " can't be found");

    std::optional<Result<FolderKeyChoice>> choice;
    runtime.with_passphrase([&](std::string_view passphrase) {
        choice = choose_folder_key(*files, passphrase, &key, config.foreign_keys);
    });
    if (!choice) {
        const char* asked = needs_passphrase(*files, config, key, heard_from_others);
        report.rejoin = asked ? asked : "";
        settled.go_on = asked == nullptr;
        return settled;
    }
    if (!*choice) {
        if ((*choice).error().text != kWrongSyncPassphrase) return tl::unexpected((*choice).error());
        // The passphrase held opens none of the folder's key files any more: they were made
        // anew with another one.
        runtime.forget_passphrase();
        report.rejoin = kFolderKeyChanged;
        return settled;
    }
    FolderKeyChoice& chosen = **choice;
    for (const auto& salt : chosen.foreign) {
        if (std::find(config.foreign_keys.begin(), config.foreign_keys.end(), salt) == config.foreign_keys.end()) {
            config.foreign_keys.push_back(salt);
        }
    }
    if (chosen.key != key) {
        if (auto r = move_to_key(locked, key, chosen.key); !r) return tl::unexpected(r.error());
        key = chosen.key;
        settled.moved = true;
    }
    sodium_memzero(chosen.key.data(), chosen.key.size());
    {
        auto store = locked.lock();
        if (auto r = save_sync_config(store->db, config); !r) return tl::unexpected(r.error());
    }
    report.rejoin.clear();
    settled.others = std::move(chosen.others);
    settled.go_on = true;
    return settled;
}

Status sync_rejoin(Locked<Store>& locked, SyncRuntime& runtime, std::string_view passphrase) {
    std::lock_guard pass(runtime.pass);
    std::optional<SyncConfig> config;
    {
        auto store = locked.lock();
        config = load_sync_config(store->db);
        if (!config) return fail(kSyncIsOff);
        if (vault_state(*store) == VaultState::Locked) return fail(kUnlockFirst);
    }
    auto files = read_folder_keys(config->folder);
    if (!files) return tl::unexpected(files.error());
    // The derivations run without the store lock. The passphrase itself must open a key file
    // (the key this computer holds says nothing of it); nothing changes before it has. The key
    // files it does not open are noted anew: they were noted for the passphrase held before.
    auto choice = choose_folder_key(*files, passphrase);
    if (!choice) return tl::unexpected(choice.error());
    sodium_memzero(choice->key.data(), choice->key.size());
    for (auto& other : choice->others) sodium_memzero(other.data(), other.size());
    {
        auto store = locked.lock();
        config = load_sync_config(store->db);
        if (!config) return fail(kSyncIsOff);
        config->foreign_keys = choice->foreign;
        if (auto r = save_sync_config(store->db, *config); !r) return r;
    }
    runtime.hold_passphrase(passphrase);
    SyncReport report = runtime.report();
    report.rejoin.clear();
    runtime.set_report(std::move(report));
    return {};
}

}  // namespace fen
