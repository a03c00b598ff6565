// Turning the vault on and off, locking, unlocking and changing its passphrase.
#include "app/dispatch.hpp"
#include "app/watcher.hpp"
#include "store/vault_state.hpp"
#include "sync/sync_key.hpp"
#include "vault/record.hpp"
#include "vault_lifecycle/lifecycle.hpp"

namespace fen {

namespace {

// Every successful vault command is followed by the same three events and a tray refresh.
Command vault_command(std::function<Status(Store&, const Args&)> body) {
    return Command{[body](App& app, const Args& args) -> Result<Done> {
                       auto r = with_store(app, [&](Store& s) {
                           const bool was_locked = vault_state(s) == VaultState::Locked;
                           auto r = body(s, args);
                           // Noted under the store lock, which the watcher takes to see the
                           // vault's state: it cannot see recording on before this.
                           if (was_locked && vault_state(s) != VaultState::Locked) note_recording_resumed(app);
                           return r;
                       });
                       if (!r) return tl::unexpected(r.error());
                       return Done{nullptr, {}};
                   },
                   {kStateChanged, kClipsChanged, kSnippetsChanged},
                   TrayRefresh::AfterEvents};
}

Status with_passphrase(const Args& args, const char* name, std::string& out) {
    auto text = args.text(name);
    if (!text) return tl::unexpected(text.error());
    out = std::move(*text);
    return {};
}

// Turning the vault off takes away the key that this computer's sync key is sealed under: the
// sync key is opened first and kept in the clear after, as it is without a vault.
Status disable_keeping_sync_key(Store& s, const std::string& pass) {
    if (!s.sync_journal) return vault_disable(s, pass);
    bool was_locked = !s.key.full();
    if (was_locked) {
        auto record = load_vault_record(s.db);
        if (!record) return vault_disable(s, pass);
        auto data_key = unwrap_data_key(*record, pass);
        if (!data_key) return tl::unexpected(to_error(data_key.error()));
        s.key.fill(*data_key);
    }
    auto sync_key = load_local_sync_key(s);
    // And the key being moved away from, if a move to the folder's winning key is unfinished.
    auto previous = load_previous_sync_key(s);
    auto r = vault_disable(s, pass);
    if (!r) {
        if (was_locked) s.key.clear();
        return r;
    }
    if (sync_key) (void)save_local_sync_key(s, *sync_key);
    if (previous) (void)save_previous_sync_key(s, *previous);
    return {};
}

}  // namespace

void add_vault_commands(CommandTable& table) {
    table["vault_enable"] = vault_command([](Store& s, const Args& args) -> Status {
        std::string pass;
        if (auto r = with_passphrase(args, "passphrase", pass); !r) return r;
        if (auto r = vault_enable(s, pass); !r) return r;
        // This computer's sync key, kept in the clear until now, goes under the vault at once.
        if (s.sync_journal) (void)load_local_sync_key(s);
        return {};
    });
    // A run whose clean-up failed has still turned the vault on: the windows hear of the new
    // state as after a success, and the command's error says what is left.
    auto& enable = table["vault_enable"];
    enable.body = [body = enable.body](App& app, const Args& args) -> Result<Done> {
        auto done = body(app, args);
        if (done) return done;
        if (with_store(app, [](Store& s) { return vault_state(s) == VaultState::Off; })) return done;
        for (auto event : {kStateChanged, kClipsChanged, kSnippetsChanged}) app.events.emit(event);
        app.shell.refresh_tray_menu();
        return done;
    };
    table["vault_unlock"] = vault_command([](Store& s, const Args& args) -> Status {
        std::string pass;
        if (auto r = with_passphrase(args, "passphrase", pass); !r) return r;
        return vault_unlock(s, pass);
    });
    table["vault_lock"] = vault_command([](Store& s, const Args&) -> Status { return vault_lock(s); });
    // Nothing that opens what sync carries stays in memory while the vault is locked: the sync
    // passphrase still held since sync was turned on goes too.
    auto& lock = table["vault_lock"];
    lock.body = [body = lock.body](App& app, const Args& args) -> Result<Done> {
        auto done = body(app, args);
        if (done) app.sync.forget_passphrase();
        return done;
    };
    table["vault_change"] = vault_command([](Store& s, const Args& args) -> Status {
        std::string old_pass, new_pass;
        if (auto r = with_passphrase(args, "old", old_pass); !r) return r;
        if (auto r = with_passphrase(args, "new", new_pass); !r) return r;
        return vault_change(s, old_pass, new_pass);
    });
    table["vault_disable"] = vault_command([](Store& s, const Args& args) -> Status {
        std::string pass;
        if (auto r = with_passphrase(args, "passphrase", pass); !r) return r;
        return disable_keeping_sync_key(s, pass);
    });
}

}  // namespace fen
