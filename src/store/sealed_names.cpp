/*
 * Turns folder and snippet names between plain text and base64 of a sealed blob, both kept in the
 * same columns. The key tells the two apart: a value that opens under it counts as sealed, any
 * other as plain. The sealing and opening passes share one walk over the tables and differ only in
 * the function they give it.
 */
#include "store/sealed_names.hpp"

#include <functional>
#include <vector>

#include "base/base64.hpp"
#include "base/text.hpp"
#include "vault/seal.hpp"

namespace fen {
namespace {

using KeyView = std::span<const uint8_t, kKeyBytes>;

constexpr const char* kFolderNames = "SELECT id, name FROM folders";
constexpr const char* kSetFolderName = "UPDATE folders SET name = ?1 WHERE id = ?2";
constexpr const char* kSnippetNames = "SELECT id, name, keyword FROM snippets";
constexpr const char* kSetSnippetNames = "UPDATE snippets SET name = ?1, keyword = ?2 WHERE id = ?3";

// Gives none at the first step that fails (bad base64, too few bytes for a sealed blob, a failed
// unseal, invalid UTF-8), which callers take as "not sealed under this key".
std::optional<std::string> opened(KeyView key, const std::string& stored) {
    auto blob = base64_decode(stored);
    if (!blob || blob->size() < kSealOverhead) return std::nullopt;
    auto plain = unseal(key, *blob);
    if (!plain) return std::nullopt;
    std::string text(plain->begin(), plain->end());
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

// Rewrites every name with `change` (which gives none to leave a name as it is).
Status rewrite_names(Db& db, const std::function<std::optional<std::string>(const std::string&)>& change) {
    struct Row {
        int64_t id;
        std::string name, keyword;
    };
    for (bool folders : {true, false}) {
        auto select = db.prepare(folders ? kFolderNames : kSnippetNames);
        if (!select) return tl::unexpected(select.error());
        // The rows are read to the end before the first update, as SQLite leaves open whether a
        // running select sees rows changed under it.
        std::vector<Row> rows;
        while (true) {
            auto row = select->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) break;
            rows.push_back({select->int64(0), select->text(1), folders ? std::string() : select->text(2)});
        }
        auto update = db.prepare(folders ? kSetFolderName : kSetSnippetNames);
        if (!update) return tl::unexpected(update.error());
        for (const auto& row : rows) {
            auto name = change(row.name);
            auto keyword = folders ? std::nullopt : change(row.keyword);
            if (!name && !keyword) continue;
            // When only one of the two changes, the other is written back as read: beside an
            // already sealed name, a plain keyword is sealed alone.
            update->bind(1, name.value_or(row.name));
            if (folders) {
                update->bind(2, row.id);
            } else {
                update->bind(2, keyword.value_or(row.keyword)).bind(3, row.id);
            }
            if (auto r = update->run(); !r) return r;
            // SQLite refuses new bindings on a stepped statement until it is reset, so the next
            // row needs this.
            if (auto r = update->reset(); !r) return r;
        }
    }
    return {};
}

}  // namespace

std::string seal_name(KeyView key, std::string_view name) { return base64_encode(seal(key, name)); }

bool is_sealed_name(KeyView key, const std::string& stored) { return opened(key, stored).has_value(); }

std::string open_name(const Store& store, VaultState state, const std::string& stored) {
    if (state == VaultState::Off) return stored;
    if (state == VaultState::Locked || !store.key.full()) {
        // Without the key a sealed name is told by its form alone: base64 of a whole sealed
        // blob, which no name a person gives has.
        auto blob = base64_decode(stored);
        return blob && blob->size() >= kSealOverhead ? std::string() : stored;
    }
    return opened(store.key.key(), stored).value_or(stored);
}

Status seal_names(Db& db, KeyView key) {
    return rewrite_names(db, [&](const std::string& name) -> std::optional<std::string> {
        // Without this check a second pass would seal the sealed text again, and opening it once
        // would give base64 instead of the name.
        if (is_sealed_name(key, name)) return std::nullopt;
        return seal_name(key, name);
    });
}

Status open_names(Db& db, KeyView key) {
    return rewrite_names(db, [&](const std::string& name) { return opened(key, name); });
}

}  // namespace fen
