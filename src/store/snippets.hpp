#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "store/messages.hpp"
#include "store/store.hpp"

namespace fen {

constexpr const char* kSnippetNameMessage = "Give the snippet a name";
constexpr const char* kSnippetBodyMessage = "A snippet needs some text (up to 100,000 characters)";
constexpr size_t kMaxSnippetBodyChars = 100000;
constexpr size_t kMaxKeywordChars = 30;

struct Snippet {
    int64_t id = 0;
    std::string name;
    // Possibly empty.
    std::string keyword;
    // Opened when sealed; empty while the vault is locked.
    std::string body;
    int64_t uses = 0;
    // 0 when never used.
    int64_t usedAt = 0;

    bool operator==(const Snippet&) const = default;
};

// Every snippet, most recently used first (never-used ones last), ties by name without
// regard to letter case. A sealed body that does not open, or opens to text that is not
// UTF-8, fails the whole listing.
Result<std::vector<Snippet>> list_snippets(Store& store);

// Members id, name, keyword, body, uses, usedAt in that order.
nlohmann::ordered_json snippet_json(const Snippet& snippet);
nlohmann::ordered_json snippets_json(const std::vector<Snippet>& snippets);

// The keyword as stored: every white-space character removed, then its first 30 characters.
std::string snippet_keyword(std::string_view keyword);

// Updates the snippet with `id`, or creates one (created at `now`) when there is no id;
// gives the snippet's id. The body is sealed while the key slot holds the vault key. The
// caller sends "snippets-changed".
Result<int64_t> save_snippet(Store& store, std::optional<int64_t> id, std::string_view name,
                             std::string_view keyword, std::string_view body, int64_t now);

// An unknown id succeeds. The caller sends "snippets-changed".
Status delete_snippet(Store& store, int64_t id);

}  // namespace fen
