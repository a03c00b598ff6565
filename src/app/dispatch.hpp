#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "app/args.hpp"

namespace fen {

using ojson = nlohmann::ordered_json;

// What a command body gives back: its result, and follow-up work that runs after the events
// (starting a paste).
struct Done {
    ojson result;
    std::function<void()> then;
};

// Whether a command rebuilds the tray menu, and on which side of its events.
enum class TrayRefresh { No, AfterEvents, BeforeEvents };

struct Command {
    // Decodes its arguments, takes and releases the locks it needs, and does the work.
    std::function<Result<Done>(App&, const Args&)> body;
    // Sent in this order after a successful body, with every lock released.
    std::vector<std::string_view> events;
    TrayRefresh tray = TrayRefresh::No;
};

using CommandTable = std::map<std::string, Command, std::less<>>;

// The front end's commands: one table shared by the desktop shell and the headless bridge.
class Dispatcher {
public:
    explicit Dispatcher(App& app);
    // Runs one command: the result, or the error text (the bridge's own not-found error for
    // an unknown name, its argument error for a missing or mistyped argument).
    Result<ojson> call(std::string_view name, const nlohmann::json& args);
    bool has(std::string_view name) const;

private:
    App& app_;
    CommandTable table_;
};

// The command groups, each registered by the file that holds its bodies.
void add_clip_commands(CommandTable& table);
void add_collection_commands(CommandTable& table);
void add_settings_commands(CommandTable& table);
void add_vault_commands(CommandTable& table);
void add_copy_commands(CommandTable& table);
void add_window_commands(CommandTable& table);
void add_picture_text_commands(CommandTable& table);
void add_sync_commands(CommandTable& table);

// A body that needs nothing but the store under its lock and gives a value to send back.
template <class F>
auto with_store(App& app, F&& f) {
    auto store = app.store.lock();
    return f(*store);
}

}  // namespace fen
