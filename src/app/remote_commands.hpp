#pragma once
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "app/dispatch.hpp"
#include "app/remote_protocol.hpp"

namespace fen {

// Sentences of the command line's own commands.
constexpr const char* kAddSecret = "That text looks like a secret, and secrets aren't recorded";
constexpr const char* kAddFailed = "The text couldn't be stored";
constexpr const char* kExportNeedsPath = "Give the export file's full path";
constexpr const char* kImportNeedsPath = "Give the full path of the file to import";

// What the command line may ask of the running program: every command of the windows by its
// name, through the same dispatcher (so the events reach both windows and the tray), and
// four that only a caller outside the windows needs:
//   "add_text" {text}     a new clip from the command line, screened like a copy; gives its ClipRow
//   "export_to" {path}    the export written to that file instead of Downloads; gives the path
//   "has_clip" {id}       whether a clip with that id exists
//   "import_from" {path}  "import_history" with the text of that file (read here: an export
//                         with many pictures outgrows what one bus message may carry)
class RemoteCommands {
public:
    RemoteCommands(App& app, Dispatcher& dispatcher) : app_(app), dispatcher_(dispatcher) {}
    Result<ojson> call(std::string_view name, const nlohmann::json& args);

private:
    Result<ojson> add_text(const Args& args);
    Result<ojson> export_to(const Args& args);
    Result<ojson> has_clip(const Args& args);
    Result<ojson> import_from(const Args& args);

    App& app_;
    Dispatcher& dispatcher_;
};

// Where added texts say they came from.
constexpr const char* kCommandLineSource = "command line";

}  // namespace fen
