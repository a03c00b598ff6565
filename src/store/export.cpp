/*
 * Builds the export as one JSON document in memory, then writes it to disk as a separate step.
 * build_export gathers clips, folders, picture texts and snippets, and gives up on the first
 * section that returns an error, so a caller gets a whole document or none. write_export takes
 * finished text and needs no store, only a folder and a time, from which export_file_name derives
 * the name.
 */
#include "store/export.hpp"

#include <nlohmann/json.hpp>

#include "base/clock.hpp"
#include "base/file.hpp"
#include "base/base64.hpp"
#include "store/clip_formats.hpp"
#include "store/clip_row.hpp"
#include "store/picture_files.hpp"
#include "store/folders.hpp"
#include "store/picture_text.hpp"
#include "store/snippets.hpp"
#include "store/vault_state.hpp"

namespace fen {
namespace {

// The file's objects list their members in byte order of the names, which is exactly how
// nlohmann::json (a std::map underneath) keeps them.
using json = nlohmann::json;

// The span borrows the string's memory, so the string must outlive its use.
std::span<const uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Reads the clips row by row into a JSON array. A database or format error ends the export, while
// a sensitive clip or an image without a readable picture is only skipped. The id in the sort
// order settles ties between clips created at the same time.
Result<json> export_clips(Store& store) {
    std::string sql = std::string("SELECT ") + CLIP_COLUMNS + " FROM clips c ORDER BY c.created_at, c.id";
    auto stmt = store.db.prepare(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    json clips = json::array();
    while (true) {
        auto step = stmt->step();
        if (!step) return tl::unexpected(step.error());
        if (!*step) return clips;
        ClipRow row = read_clip_row(*stmt, WithExcerpt::No);
        // The picture's name is copied from the row as stored, because the row is moved away on
        // the next line and replaced by its opened form.
        const std::optional<std::string> image = row.image;
        row = open_clip_row(store, std::move(row));
        if (row.sensitive) continue;
        json clip;
        clip["createdAt"] = row.createdAt;
        clip["folderId"] = row.folderId ? json(*row.folderId) : json(nullptr);
        auto formats = read_clip_formats(store, row.id);
        if (!formats) return tl::unexpected(formats.error());
        clip["formats"] = json::array();
        for (const auto& f : *formats)
            clip["formats"].push_back(json{{"data", base64_encode(bytes_of(f.bytes))}, {"mime", f.mime}});
        clip["kind"] = row.kind;
        if (row.kind == "image") {
            // Skipping here drops the whole clip, fields set so far included, since it joins the
            // array only at the end of the loop.
            if (!image) continue;
            auto png = read_picture_file(store, *image, PictureSize::Full);
            if (!png) continue;
            clip["picture"] = base64_encode(*png);
        }
        clip["pinned"] = row.pinned;
        clip["source"] = row.source ? json(*row.source) : json(nullptr);
        // A row that could not be opened has no text and an empty preview.
        clip["text"] = row.kind == "image" ? std::string() : row.text ? *row.text : row.preview;
        clip["usedAt"] = row.usedAt;
        clip["uses"] = row.uses;
        clips.push_back(std::move(clip));
    }
}

}  // namespace

Result<std::string> build_export(Store& store) {
    // Checked before anything is read; only the locked state stops the export.
    if (vault_state(store) == VaultState::Locked) return fail(kUnlockFirst);
    auto clips = export_clips(store);
    if (!clips) return tl::unexpected(clips.error());
    auto folders = list_folders(store);
    if (!folders) return tl::unexpected(folders.error());
    auto snippets = list_snippets(store);
    if (!snippets) return tl::unexpected(snippets.error());
    auto picture_texts = export_picture_texts(store);
    if (!picture_texts) return tl::unexpected(picture_texts.error());

    json file;
    file["app"] = "Fennimar";
    file["clips"] = std::move(*clips);
    file["folders"] = json::array();
    for (const auto& f : *folders) {
        file["folders"].push_back(json{{"color", f.color}, {"count", f.count}, {"id", f.id}, {"name", f.name}});
    }
    file["pictureTexts"] = std::move(*picture_texts);
    file["snippets"] = json::array();
    for (const auto& s : *snippets) {
        file["snippets"].push_back(json{{"body", s.body},
                                        {"id", s.id},
                                        {"keyword", s.keyword},
                                        {"name", s.name},
                                        {"usedAt", s.usedAt},
                                        {"uses", s.uses}});
    }
    file["version"] = kExportVersion;
    // With the replace handler, bytes that are not valid UTF-8 become U+FFFD; the default handler
    // would throw and lose the whole export over one bad text.
    return file.dump(2, ' ', false, json::error_handler_t::replace);
}

// The name is only as fine as a minute, so two exports into one folder within the same minute
// share it and the later replaces the earlier.
std::string export_file_name(int64_t now) {
    return "Fennimar-export-" + format_local(now, "%Y-%m-%d-%H%M") + ".json";
}

Result<std::string> write_export(const std::filesystem::path& folder, std::string_view text, int64_t now) {
    std::filesystem::path path = folder / export_file_name(now);
    if (auto r = write_file_atomically(path, text); !r) return tl::unexpected(r.error());
    return path.string();
}

}  // namespace fen
