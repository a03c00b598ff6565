/*
 * Turns a clip's text and ids into the hashes its rows are matched by, and finds a folder or
 * snippet by reading the whole list and scanning it.
 */
#include "sync/local_rows.hpp"

#include "vault/hash.hpp"

namespace fen {

std::string text_uid(std::string_view text) { return "t:" + sha256_hex(text); }

std::string local_hash_of(Store& store, const std::string& uid) {
    return store.key.full() ? keyed_hash(store.key.key(), uid) : uid;
}

// An id not in the list is a success holding nothing; only a failed read of the list is an error.
Result<std::optional<Folder>> local_folder(Store& store, int64_t id) {
    auto folders = list_folders(store);
    if (!folders) return tl::unexpected(folders.error());
    for (auto& f : *folders) {
        if (f.id == id) return std::optional<Folder>(std::move(f));
    }
    return std::optional<Folder>();
}

Result<std::optional<Snippet>> local_snippet(Store& store, int64_t id) {
    auto snippets = list_snippets(store);
    if (!snippets) return tl::unexpected(snippets.error());
    for (auto& s : *snippets) {
        if (s.id == id) return std::optional<Snippet>(std::move(s));
    }
    return std::optional<Snippet>();
}

}  // namespace fen
