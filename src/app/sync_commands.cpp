// Syncing the history with the user's other computers through a folder kept in step.
#include "app/dispatch.hpp"
#include "sync/key_settling.hpp"
#include "sync/pass.hpp"

namespace fen {

namespace {

Result<Done> status_reply(App& app) {
    auto status = sync_status(app.store, app.sync);
    if (!status) return tl::unexpected(status.error());
    return Done{std::move(*status), {}};
}

Result<Done> sync_enable_command(App& app, const Args& args) {
    auto folder = args.text("folder");
    if (!folder) return tl::unexpected(folder.error());
    auto passphrase = args.text("passphrase");
    if (!passphrase) return tl::unexpected(passphrase.error());
    if (auto r = sync_enable(app.store, app.clock, app.sync, *folder, *passphrase); !r) {
        return tl::unexpected(r.error());
    }
    // The first pass at once: the history goes out, and what the others have comes in. A
    // failure of it is the status's last error, not the turn-on's.
    (void)sync_pass(app.store, app.clock, app.sync);
    return status_reply(app);
}

Result<Done> sync_disable_command(App& app, const Args&) {
    if (auto r = sync_disable(app.store, app.sync); !r) return tl::unexpected(r.error());
    return status_reply(app);
}

Result<Done> sync_status_command(App& app, const Args&) { return status_reply(app); }

// The passphrase entered again when the folder's key could not be settled without it; the pass
// that follows moves this computer to the key the others use.
Result<Done> sync_rejoin_command(App& app, const Args& args) {
    auto passphrase = args.text("passphrase");
    if (!passphrase) return tl::unexpected(passphrase.error());
    if (auto r = sync_rejoin(app.store, app.sync, *passphrase); !r) return tl::unexpected(r.error());
    (void)sync_pass(app.store, app.clock, app.sync);
    return status_reply(app);
}

// A folder picked in the desktop's folder chooser, starting at the one typed so far; null
// when the user cancelled. Only the path comes back: the page fills its field with it.
Result<Done> choose_sync_folder_command(App& app, const Args& args) {
    std::optional<std::filesystem::path> start;
    if (auto typed = args.text("folder"); typed && !typed->empty()) start = std::filesystem::path(*typed);
    auto chosen = app.shell.choose_folder("Choose the sync folder", start);
    if (!chosen) return Done{nullptr, {}};
    return Done{nlohmann::ordered_json(chosen->string()), {}};
}

Result<Done> sync_now_command(App& app, const Args&) {
    auto pass = sync_pass(app.store, app.clock, app.sync);
    if (!pass) return tl::unexpected(pass.error());
    return status_reply(app);
}

}  // namespace

void add_sync_commands(CommandTable& table) {
    table["sync_enable"] = {
        sync_enable_command, {kStateChanged, kClipsChanged, kSnippetsChanged}, TrayRefresh::AfterEvents};
    table["sync_disable"] = {sync_disable_command, {kStateChanged}};
    table["sync_status"] = {sync_status_command, {}};
    table["sync_rejoin"] = {sync_rejoin_command, {kStateChanged, kClipsChanged, kSnippetsChanged}, TrayRefresh::AfterEvents};
    table["choose_sync_folder"] = {choose_sync_folder_command, {}};
    table["sync_now"] = {sync_now_command, {kClipsChanged, kSnippetsChanged}, TrayRefresh::AfterEvents};
}

}  // namespace fen
