// Listing, showing, pinning, filing, deleting (and undoing it) and clearing clips.
#include "app/dispatch.hpp"
#include "store/clip_delete.hpp"
#include "store/clip_ops.hpp"
#include "store/clip_undo.hpp"
#include "store/query.hpp"
#include "store/sync_journal.hpp"

namespace fen {

namespace {

Result<Done> list_clips(App& app, const Args& args) {
    auto raw = args.value("query");
    if (!raw) return tl::unexpected(raw.error());
    auto query = query_from_json(*raw);
    if (!query) return tl::unexpected(args.invalid("query", query.error().text));
    int64_t now = app.clock.now_ms();
    auto rows = with_store(app, [&](Store& s) { return query_clips(s, *query, now); });
    if (!rows) return tl::unexpected(rows.error());
    auto list = ojson::array();
    for (const auto& row : *rows) list.push_back(clip_row_json(row));
    return Done{std::move(list), {}};
}

Result<Done> clip_detail_command(App& app, const Args& args) {
    auto id = args.integer("id");
    if (!id) return tl::unexpected(id.error());
    auto full = args.boolean("full");
    if (!full) return tl::unexpected(full.error());
    // The size the view shows a picture at, in device pixels; left out or null, the picture
    // comes as it is.
    std::optional<uint32_t> max_side;
    if (args.has("maxSide")) {
        auto side = args.integer_or_null("maxSide");
        if (!side) return tl::unexpected(side.error());
        if (*side && (**side < 1 || **side > kMaxPreviewSide)) {
            return tl::unexpected(args.invalid("maxSide", "must be from 1 to " + std::to_string(kMaxPreviewSide)));
        }
        if (*side) max_side = static_cast<uint32_t>(**side);
    }
    auto detail = with_store(app, [&](Store& s) { return clip_detail(s, *id, *full, max_side); });
    if (!detail) return tl::unexpected(detail.error());
    return Done{std::move(*detail), {}};
}

Result<Done> clip_head_command(App& app, const Args& args) {
    auto id = args.integer("id");
    if (!id) return tl::unexpected(id.error());
    auto head = with_store(app, [&](Store& s) { return clip_head(s, *id); });
    if (!head) return tl::unexpected(head.error());
    return Done{*head ? ojson(**head) : ojson(nullptr), {}};
}

Result<Done> pin_clips_command(App& app, const Args& args) {
    auto ids = args.integers("ids");
    if (!ids) return tl::unexpected(ids.error());
    auto pinned = args.boolean("pinned");
    if (!pinned) return tl::unexpected(pinned.error());
    if (auto r = with_store(app, [&](Store& s) { return pin_clips(s, *ids, *pinned); }); !r) {
        return tl::unexpected(r.error());
    }
    return Done{nullptr, {}};
}

Result<Done> move_clips_command(App& app, const Args& args) {
    auto ids = args.integers("ids");
    if (!ids) return tl::unexpected(ids.error());
    auto folder = args.integer_or_null("folder");
    if (!folder) return tl::unexpected(folder.error());
    if (auto r = with_store(app, [&](Store& s) { return move_clips(s, *ids, *folder); }); !r) {
        return tl::unexpected(r.error());
    }
    return Done{nullptr, {}};
}

// The rows go at once; the erasure of what they leave in the files starts once the deletion
// can no longer be undone, and the thread that runs it is told when to look.
Result<Done> delete_clips(App& app, const Args& args) {
    auto ids = args.integers("ids");
    if (!ids) return tl::unexpected(ids.error());
    int64_t now = app.clock.now_ms();
    auto deleted = with_store(app, [&](Store& s) {
        // Deleted by hand, so deleted on the user's other computers too (retention is not).
        note_change(s, Synced::Clip, *ids, Change::Deleted);
        return delete_clip_rows(s, *ids, now, Undo::Yes);
    });
    if (!deleted) return tl::unexpected(deleted.error());
    return Done{*deleted, [&app] { app.erasure_work.notify(); }};
}

// With `ids`, the deletion of those clips only: a window undoes its own deletion, not a newer
// one made elsewhere meanwhile.
Result<Done> undo_delete(App& app, const Args& args) {
    std::optional<std::vector<int64_t>> of;
    if (args.has("ids")) {
        auto ids = args.integers("ids");
        if (!ids) return tl::unexpected(ids.error());
        of = std::move(*ids);
    }
    int64_t now = app.clock.now_ms();
    auto restored = with_store(app, [&](Store& s) { return restore_deleted(s, now, of); });
    if (!restored) return tl::unexpected(restored.error());
    return Done{*restored, {}};
}

Result<Done> clear_history_command(App& app, const Args& args) {
    auto everything = args.boolean("everything");
    if (!everything) return tl::unexpected(everything.error());
    auto removed = with_store(app, [&](Store& s) { return clear_history(s, *everything); });
    if (!removed) return tl::unexpected(removed.error());
    return Done{*removed, [&app] { app.erasure_work.notify(); }};
}

}  // namespace

void add_clip_commands(CommandTable& table) {
    table["list_clips"] = {list_clips, {}};
    table["clip_detail"] = {clip_detail_command, {}};
    table["clip_head"] = {clip_head_command, {}};
    table["pin_clips"] = {pin_clips_command, {kClipsChanged}};
    table["move_clips"] = {move_clips_command, {kClipsChanged}};
    table["delete_clips"] = {delete_clips, {kClipsChanged}, TrayRefresh::AfterEvents};
    table["undo_delete"] = {undo_delete, {kClipsChanged}, TrayRefresh::AfterEvents};
    table["clear_history"] = {clear_history_command, {kClipsChanged}, TrayRefresh::AfterEvents};
}

}  // namespace fen
