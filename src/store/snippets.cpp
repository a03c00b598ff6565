/*
 * Lists, saves and deletes the user's snippets. A body lies either readable in the body column or
 * sealed in cipher, while a name and a keyword are sealed inside their own text columns. Saving
 * picks the form by whether the key slot holds a key, and listing opens whichever form it finds.
 * While the vault is locked, listing still works but gives sealed bodies as empty text, and saving
 * is refused.
 */
#include "store/snippets.hpp"

#include <algorithm>
#include <span>

#include <unicode/utf8.h>

#include "base/text.hpp"
#include "store/sealed_names.hpp"
#include "store/vault_state.hpp"
#include "vault/seal.hpp"

namespace fen {
namespace {

// snippet_body and list_snippets read these columns by position, so a change of their order must
// be made there too.
constexpr const char* kSelectSnippets =
    "SELECT id, name, keyword, body, cipher, uses, used_at FROM snippets ORDER BY used_at DESC, name COLLATE NOCASE";
// Shares parameters 1 to 4 with the insert below, so save_snippet binds both alike; the fifth is
// the id here and the creation time there. The use count and the times stay as they were.
constexpr const char* kUpdateSnippet = "UPDATE snippets SET name = ?1, keyword = ?2, body = ?3, cipher = ?4 WHERE id = ?5";
constexpr const char* kInsertSnippet =
    "INSERT INTO snippets(name, keyword, body, cipher, created_at) VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr const char* kDeleteSnippet = "DELETE FROM snippets WHERE id = ?1";

// The decoder's complaint about bytes that are not UTF-8, naming where the first bad
// sequence starts; none for well-formed text.
std::optional<std::string> utf8_error(std::span<const uint8_t> bytes) {
    int32_t length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < length) {
        int32_t start = i;
        UChar32 c = 0;
        // Moves i past the sequence and sets c below 0 for a malformed one. The bytes 61 E2 82 end
        // inside a character and are reported as incomplete from index 1; 61 FF 62 is reported as
        // an invalid sequence of 1 byte from index 1.
        U8_NEXT(bytes.data(), i, length, c);
        if (c >= 0) continue;
        // The decoder stops before a byte that cannot continue the sequence, so a valid lead
        // byte that reaches the end is a cut-off sequence rather than a wrong one.
        uint8_t lead = bytes[static_cast<size_t>(start)];
        if (i == length && lead >= 0xC2 && lead <= 0xF4) {
            return "incomplete utf-8 byte sequence from index " + std::to_string(start);
        }
        return "invalid utf-8 sequence of " + std::to_string(i - start) + " bytes from index " + std::to_string(start);
    }
    return std::nullopt;
}

// Column 3 (body) and 4 (cipher) of a snippet row as readable text.
Result<std::string> snippet_body(const Store& store, const Statement& row) {
    // A readable body wins over a cipher, so a row must not keep an outdated one beside a newer
    // sealed body.
    if (auto body = row.text_or_null(3)) return std::move(*body);
    auto cipher = row.blob_or_null(4);
    // Without a key a sealed body counts as empty rather than as an error, which lets a locked
    // vault be listed.
    if (!cipher || !store.key.full()) return std::string();
    auto plain = unseal(store.key.key(), *cipher);
    if (!plain) return tl::unexpected(plain.error());
    if (auto error = utf8_error(*plain)) return fail(*error);
    return std::string(plain->begin(), plain->end());
}

}  // namespace

Result<std::vector<Snippet>> list_snippets(Store& store) {
    const VaultState state = vault_state(store);
    auto stmt = store.db.prepare(kSelectSnippets);
    if (!stmt) return tl::unexpected(stmt.error());
    std::vector<Snippet> snippets;
    while (true) {
        auto row = stmt->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) break;
        auto body = snippet_body(store, *stmt);
        if (!body) return tl::unexpected(body.error());
        snippets.push_back(Snippet{stmt->int64(0), open_name(store, state, stmt->text(1)),
                                   open_name(store, state, stmt->text(2)), std::move(*body), stmt->int64(5),
                                   stmt->int64(6)});
    }
    // Sealed names sort by their opened text, as the database sorts plain ones (locked, there is
    // none to sort by).
    if (state == VaultState::Unlocked) {
        // The query could order equal use times only by the sealed text, which says nothing about
        // the names: "bank" and "Apple", both never used, come out here as "Apple", "bank". The
        // sort is stable, so names that differ only in ASCII letter case keep the order of the
        // rows.
        std::stable_sort(snippets.begin(), snippets.end(), [](const Snippet& a, const Snippet& b) {
            if (a.usedAt != b.usedAt) return a.usedAt > b.usedAt;
            return ascii_nocase_less(a.name, b.name);
        });
    }
    return snippets;
}

nlohmann::ordered_json snippet_json(const Snippet& snippet) {
    nlohmann::ordered_json j;
    j["id"] = snippet.id;
    j["name"] = snippet.name;
    j["keyword"] = snippet.keyword;
    j["body"] = snippet.body;
    j["uses"] = snippet.uses;
    j["usedAt"] = snippet.usedAt;
    return j;
}

nlohmann::ordered_json snippets_json(const std::vector<Snippet>& snippets) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& snippet : snippets) list.push_back(snippet_json(snippet));
    return list;
}

std::string snippet_keyword(std::string_view keyword) {
    std::u32string kept;
    for (char32_t c : to_chars(keyword)) {
        // Counts the characters kept, so removed white space does not use up the limit: "my key"
        // gives "mykey". Working on whole characters also means that the cut never splits a UTF-8
        // sequence.
        if (kept.size() == kMaxKeywordChars) break;
        if (!is_white_space(c)) kept.push_back(c);
    }
    return from_chars(kept);
}

Result<int64_t> save_snippet(Store& store, std::optional<int64_t> id, std::string_view name,
                             std::string_view keyword, std::string_view body, int64_t now) {
    // A locked vault has no key in the slot, so without this check the text would take the plain
    // branch below and be stored readable.
    if (vault_state(store) == VaultState::Locked) return fail(kUnlockFirst);
    std::string_view trimmed = trim(name);
    if (trimmed.empty()) return fail(kSnippetNameMessage);
    // The body is measured in characters, not bytes, and is not trimmed: one made of spaces alone
    // is accepted and kept as it is.
    if (body.empty() || char_count(body) > kMaxSnippetBodyChars) return fail(kSnippetBodyMessage);
    std::string stored_keyword = snippet_keyword(keyword);

    auto stmt = store.db.prepare(id ? kUpdateSnippet : kInsertSnippet);
    if (!stmt) return tl::unexpected(stmt.error());
    if (store.key.full()) {
        stmt->bind(1, seal_name(store.key.key(), trimmed)).bind(2, seal_name(store.key.key(), stored_keyword));
        // Clearing the readable column matters on an update: a body left there would stay readable
        // and would be listed in place of the new sealed one. The plain branch clears the cipher
        // in turn.
        stmt->bind_null(3).bind_blob(4, seal(store.key.key(), body));
    } else {
        stmt->bind(1, trimmed).bind(2, stored_keyword);
        stmt->bind(3, body).bind_null(4);
    }
    stmt->bind(5, id ? *id : now);
    if (auto r = stmt->run(); !r) return tl::unexpected(r.error());
    // An update gives back the id it was called with, even if no row has it. For an insert, the
    // rowid is the snippet's id and must be read before another insert on this connection.
    return id ? *id : store.db.last_insert_rowid();
}

Status delete_snippet(Store& store, int64_t id) {
    // Needs no key, so a snippet can be deleted while the vault is locked.
    auto stmt = store.db.prepare(kDeleteSnippet);
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, id);
    return stmt->run();
}

}  // namespace fen
