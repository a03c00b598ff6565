/*
 * Stores the vault's record as one settings row and derives the vault's state from it. The state
 * itself is not saved: it follows from whether a record can be loaded and whether the store holds
 * a key.
 */
#include "store/vault_state.hpp"

namespace fen {

namespace {

constexpr const char* kSelectRecord = "SELECT value FROM settings WHERE key = ?1";
constexpr const char* kUpsertRecord =
    "INSERT INTO settings(key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kRecordKey = "vault";

}  // namespace

std::optional<VaultRecord> load_vault_record(Db& db) {
    auto stmt = db.prepare(kSelectRecord);
    if (!stmt) return std::nullopt;
    stmt->bind(1, kRecordKey);
    auto row = stmt->step();
    // A missing row and a NULL value both count as no record.
    if (!row || !*row || stmt->is_null(0)) return std::nullopt;
    return read_vault_record(stmt->text(0));
}

Status save_vault_record(Db& db, const VaultRecord& record) {
    auto stmt = db.prepare(kUpsertRecord);
    if (!stmt) return fail(stmt.error().text);
    stmt->bind(1, kRecordKey).bind(2, write_vault_record(record));
    return stmt->run();
}

const char* vault_state_text(VaultState state) {
    switch (state) {
        case VaultState::Off: return "off";
        case VaultState::Locked: return "locked";
        case VaultState::Unlocked: return "unlocked";
    }
    return "off";
}

// The record is checked before the key, so without one the state is Off whatever the key slot
// holds.
VaultState vault_state(Store& store) {
    if (!load_vault_record(store.db)) return VaultState::Off;
    return store.key.full() ? VaultState::Unlocked : VaultState::Locked;
}

}  // namespace fen
