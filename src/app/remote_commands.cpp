/*
 * Answers a command by its name: four are handled here, and any other goes to the dispatcher. Each
 * of the four checks its argument first and returns the first error it meets. Database work runs
 * inside with_store, while files are read and written outside it. Adding a text has a fixed order:
 * capture it, read its row back by hash, then announce the change with finish_capture.
 */
#include "app/remote_commands.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include "base/file.hpp"
#include "base/text.hpp"
#include "capture/capture.hpp"
#include "classify/secret.hpp"
#include "store/clip_row.hpp"
#include "store/export.hpp"
#include "store/messages.hpp"
#include "store/vault_state.hpp"
#include "vault/hash.hpp"

namespace fen {
namespace {

constexpr const char* kSelectByHash = "SELECT {columns} FROM clips c WHERE c.hash = ?1";
constexpr const char* kClipExists = "SELECT 1 FROM clips WHERE id = ?1";

// The two limits are separate constants, so changing one alone stops the build here.
static_assert(kAddTextLimit == kMaxTextBytes, "the command line refuses what a copy would not record");

// The row a capture of `text` stored or refreshed, as lists show it.
Result<ojson> row_of_text(Store& store, std::string_view text) {
    std::string sql = kSelectByHash;
    // The placeholder "{columns}" is 9 characters long, and the column list that takes its place
    // is what read_clip_row reads from.
    sql.replace(sql.find("{columns}"), 9, CLIP_COLUMNS);
    auto stmt = store.db.prepare(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    // The hash depends on the store's key as well as the text, so the row is found only with the
    // kind letter and key it was stored under.
    stmt->bind(1, clip_hash('t', text, store.key));
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return fail(kAddFailed);
    return clip_row_json(open_clip_row(store, read_clip_row(*stmt, WithExcerpt::No)));
}

// Why the pipeline passed over a text that is neither blank nor too long.
std::string skip_reason(Store& store, std::string_view text) {
    if (vault_state(store) == VaultState::Locked) return kUnlockFirst;
    std::string_view trimmed = trim(text);
    // The size test comes first, so detect_secret is not run on a longer text; that one gets the
    // general message.
    if (trimmed.size() <= kMaxSecretScanBytes && detect_secret(trimmed)) return kAddSecret;
    return kAddFailed;
}

}  // namespace

Result<ojson> RemoteCommands::call(std::string_view name, const nlohmann::json& raw) {
    static const nlohmann::json no_arguments = nlohmann::json::object();
    // Arguments that are not an object, such as null or an array, count as an empty object for the
    // four commands here, while the dispatcher receives them as they came.
    const nlohmann::json& args = raw.is_object() ? raw : no_arguments;
    if (name == "add_text") return add_text(Args(name, args));
    if (name == "export_to") return export_to(Args(name, args));
    if (name == "has_clip") return has_clip(Args(name, args));
    if (name == "import_from") return import_from(Args(name, args));
    return dispatcher_.call(name, raw);
}

Result<ojson> RemoteCommands::add_text(const Args& args) {
    auto text = args.text("text");
    if (!text) return tl::unexpected(text.error());
    // Checked before the pipeline, which drops such texts without saying why.
    if (!is_valid_utf8(*text)) return fail(kAddNotUtf8);
    if (text->size() > kAddTextLimit) return fail(kAddTooLong);
    if (trim(*text).empty()) return fail(kAddBlank);

    // The text goes in untrimmed, and row_of_text must hash this same text to find the row.
    Outcome outcome = capture_text(app_, *text, std::string(kCommandLineSource));
    if (outcome == Outcome::Failed) return fail(kAddFailed);
    if (outcome == Outcome::Skipped) return fail(with_store(app_, [&](Store& s) { return skip_reason(s, *text); }));
    auto row = with_store(app_, [&](Store& s) { return row_of_text(s, *text); });
    // The clip is in: the windows and the tray hear of it whatever the row read gave.
    finish_capture(app_, outcome);
    return row;
}

Result<ojson> RemoteCommands::export_to(const Args& args) {
    auto path = args.text("path");
    if (!path) return tl::unexpected(path.error());
    std::filesystem::path target(*path);
    // A relative path would be resolved against this program's working directory, not the
    // caller's.
    if (path->empty() || !target.is_absolute()) return fail(kExportNeedsPath);
    auto text = with_store(app_, [](Store& s) { return build_export(s); });
    if (!text) return tl::unexpected(text.error());
    // As for Downloads: written without the store lock, never half a file under the name.
    if (auto written = write_file_atomically(target, *text); !written) return tl::unexpected(written.error());
    return ojson(target.string());
}

Result<ojson> RemoteCommands::import_from(const Args& args) {
    auto path = args.text("path");
    if (!path) return tl::unexpected(path.error());
    if (path->empty() || !std::filesystem::path(*path).is_absolute()) return fail(kImportNeedsPath);
    auto bytes = read_file(*path);
    if (!bytes) return tl::unexpected(bytes.error());
    // From here on the answer and the errors are those of "import_history".
    return dispatcher_.call("import_history", {{"text", std::string(bytes->begin(), bytes->end())}});
}

Result<ojson> RemoteCommands::has_clip(const Args& args) {
    auto id = args.integer("id");
    if (!id) return tl::unexpected(id.error());
    // The return type is spelled out because the lambda returns both errors and plain JSON values.
    return with_store(app_, [&](Store& s) -> Result<ojson> {
        auto stmt = s.db.prepare(kClipExists);
        if (!stmt) return tl::unexpected(stmt.error());
        stmt->bind(1, *id);
        auto row = stmt->step();
        if (!row) return tl::unexpected(row.error());
        // The step tells whether a row came, so an unknown id answers false and is not an error.
        return ojson(*row);
    });
}

}  // namespace fen
