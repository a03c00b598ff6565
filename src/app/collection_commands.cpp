// Folders, snippets, statistics and export.
#include "app/dispatch.hpp"
#include "base/file.hpp"
#include "platform/folders.hpp"
#include "store/export.hpp"
#include "store/import.hpp"
#include "store/folders.hpp"
#include "store/snippets.hpp"
#include "store/stats.hpp"
#include "store/sync_journal.hpp"

namespace fen {

namespace {

// Turns what the store gave back into a reply: an error passes on as it is, and a value is moved
// into JSON, so T must be a type the JSON library can convert. The folder and snippet lists are
// converted by folders_json and snippets_json instead and do not come through here.
template <class T>
Result<Done> done(Result<T> r) {
    if (!r) return tl::unexpected(r.error());
    return Done{ojson(std::move(*r)), {}};
}

// A plain function wins over the template when both fit, so a Status ends up here. It carries no
// value to move out, and success is answered with null.
Result<Done> done(Status r) {
    if (!r) return tl::unexpected(r.error());
    return Done{nullptr, {}};
}

Result<Done> folders(App& app, const Args&) {
    auto list = with_store(app, [](Store& s) { return list_folders(s); });
    if (!list) return tl::unexpected(list.error());
    return Done{folders_json(*list), {}};
}

// The arguments are decoded before the store is locked, so a missing or mistyped one takes no lock
// and changes nothing.
Result<Done> save_folder_command(App& app, const Args& args) {
    auto id = args.integer_or_null("id");
    if (!id) return tl::unexpected(id.error());
    auto name = args.text("name");
    if (!name) return tl::unexpected(name.error());
    auto color = args.text("color");
    if (!color) return tl::unexpected(color.error());
    return done(with_store(app, [&](Store& s) {
        auto saved = save_folder(s, *id, *name, *color);
        // The journal gets the id that save_folder returned, because the one in the arguments may
        // be null. A failed save is not noted. Both calls run under one hold of the store lock, so
        // no other holder of that lock comes between them.
        if (saved) note_change(s, Synced::Folder, {*saved});
        return saved;
    }));
}

Result<Done> delete_folder_command(App& app, const Args& args) {
    auto id = args.integer("id");
    if (!id) return tl::unexpected(id.error());
    return done(with_store(app, [&](Store& s) {
        // Noted while the folder has not been deleted yet; a save is noted afterwards, since its
        // id is known only then.
        note_change(s, Synced::Folder, {*id}, Change::Deleted);
        return delete_folder(s, *id);
    }));
}

Result<Done> snippets(App& app, const Args&) {
    auto list = with_store(app, [](Store& s) { return list_snippets(s); });
    if (!list) return tl::unexpected(list.error());
    return Done{snippets_json(*list), {}};
}

Result<Done> save_snippet_command(App& app, const Args& args) {
    auto id = args.integer_or_null("id");
    if (!id) return tl::unexpected(id.error());
    auto name = args.text("name");
    if (!name) return tl::unexpected(name.error());
    auto keyword = args.text("keyword");
    if (!keyword) return tl::unexpected(keyword.error());
    auto body = args.text("body");
    if (!body) return tl::unexpected(body.error());
    // The same order as for a folder: save first, then note the returned id, under one lock. The
    // texts are passed on unchecked, so a refusal of their content has to come from save_snippet,
    // and its error is the reply.
    return done(with_store(app, [&](Store& s) {
        auto saved = save_snippet(s, *id, *name, *keyword, *body, app.clock.now_ms());
        if (saved) note_change(s, Synced::Snippet, {*saved});
        return saved;
    }));
}

Result<Done> delete_snippet_command(App& app, const Args& args) {
    auto id = args.integer("id");
    if (!id) return tl::unexpected(id.error());
    return done(with_store(app, [&](Store& s) {
        note_change(s, Synced::Snippet, {*id}, Change::Deleted);
        return delete_snippet(s, *id);
    }));
}

Result<Done> stats_command(App& app, const Args&) {
    return done(with_store(app, [&](Store& s) { return stats(s, app.clock.now_ms()); }));
}

Result<Done> export_history(App& app, const Args&) {
    // The whole export is built in memory under the lock, which lets the slower disk work run
    // without holding up commands and captures that wait for the store.
    auto text = with_store(app, [](Store& s) { return build_export(s); });
    if (!text) return tl::unexpected(text.error());
    // The file is written after the store lock is released.
    auto folder = export_folder(app.platform.folders);
    if (!folder) return tl::unexpected(folder.error());
    return done(write_export(*folder, *text, app.clock.now_ms()));
}

// The same export, into a file the user picks in the desktop's file chooser; null when the user
// cancelled. The history is read only after the choice, so it is as current as the file.
Result<Done> export_history_as(App& app, const Args&) {
    // No lock is held while the chooser is open, however long the user takes over it.
    auto chosen = app.shell.choose_save_path(export_file_name(app.clock.now_ms()));
    if (!chosen) return Done{nullptr, {}};
    auto text = with_store(app, [](Store& s) { return build_export(s); });
    if (!text) return tl::unexpected(text.error());
    if (auto written = write_file_atomically(*chosen, *text); !written) return tl::unexpected(written.error());
    return Done{ojson(chosen->string()), {}};
}

Result<Done> import_text(App& app, const std::string& text) {
    auto counts = with_store(app, [&](Store& s) { return import_export(s, text, app.clock.now_ms()); });
    if (!counts) return tl::unexpected(counts.error());
    // New pictures wait for their words to be read.
    if (counts->added > 0) app.picture_work.notify();
    // Each inner pair begins with a string, so the JSON library builds an object and not an array.
    // Three clips added, one merged and no snippets give {"added": 3, "merged": 1, "snippets": 0},
    // with the keys in this order because ojson keeps it.
    return Done{ojson{{"added", counts->added}, {"merged", counts->merged}, {"snippets", counts->snippets}}, {}};
}

// The text of an export file (the command line's file, a test's), restored into the history.
Result<Done> import_history(App& app, const Args& args) {
    auto text = args.text("text");
    if (!text) return tl::unexpected(text.error());
    return import_text(app, *text);
}

// An export file the user picks in the desktop's file chooser, read here (the page never reads
// files); null when the user cancelled.
Result<Done> import_history_chosen(App& app, const Args&) {
    auto chosen = app.shell.choose_open_path("Import history");
    if (!chosen) return Done{nullptr, {}};
    // The file is read before import_text locks the store. Its bytes become the text unchanged,
    // and judging them is left to import_export.
    auto bytes = read_file(*chosen);
    if (!bytes) return tl::unexpected(bytes.error());
    return import_text(app, std::string(bytes->begin(), bytes->end()));
}

}  // namespace

// Events go out only after a body succeeded. Folders have no event of their own, so a change to
// one sends kClipsChanged. An import can bring both clips and snippets, so it sends both events
// and has the tray menu rebuilt after them. A cancelled chooser counts as success, so
// import_history_chosen sends its events then too.
void add_collection_commands(CommandTable& table) {
    table["folders"] = {folders, {}};
    table["save_folder"] = {save_folder_command, {kClipsChanged}};
    table["delete_folder"] = {delete_folder_command, {kClipsChanged}};
    table["snippets"] = {snippets, {}};
    table["save_snippet"] = {save_snippet_command, {kSnippetsChanged}};
    table["delete_snippet"] = {delete_snippet_command, {kSnippetsChanged}};
    table["stats"] = {stats_command, {}};
    table["export_history"] = {export_history, {}};
    table["export_history_as"] = {export_history_as, {}};
    table["import_history"] = {import_history, {kClipsChanged, kSnippetsChanged}, TrayRefresh::AfterEvents};
    table["import_history_chosen"] = {import_history_chosen, {kClipsChanged, kSnippetsChanged}, TrayRefresh::AfterEvents};
}

}  // namespace fen
