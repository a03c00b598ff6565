#include "app/dispatch.hpp"

namespace fen {

Dispatcher::Dispatcher(App& app) : app_(app) {
    add_clip_commands(table_);
    add_collection_commands(table_);
    add_settings_commands(table_);
    add_vault_commands(table_);
    add_copy_commands(table_);
    add_window_commands(table_);
    add_picture_text_commands(table_);
    add_sync_commands(table_);
}

bool Dispatcher::has(std::string_view name) const { return table_.find(name) != table_.end(); }

Result<ojson> Dispatcher::call(std::string_view name, const nlohmann::json& args) {
    auto it = table_.find(name);
    if (it == table_.end()) return fail("command " + std::string(name) + " not found");
    const Command& command = it->second;
    // The body releases every lock it took before it returns.
    auto done = command.body(app_, Args(name, args));
    if (!done) return tl::unexpected(done.error());
    if (command.tray == TrayRefresh::BeforeEvents) app_.shell.refresh_tray_menu();
    for (auto event : command.events) app_.events.emit(event);
    // A change may give the recognition of pictures work: a picture to read again after the
    // vault was unlocked, recognition switched on.
    if (!command.events.empty()) app_.picture_work.notify();
    if (command.tray == TrayRefresh::AfterEvents) app_.shell.refresh_tray_menu();
    if (done->then) done->then();
    return std::move(done->result);
}

}  // namespace fen
