#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "store/clip_row.hpp"
#include "store/store.hpp"

namespace fen {

// The list and search request of "list_clips".
struct Query {
    std::string text;                 // as typed; blanks are no search
    std::optional<std::string> kind;  // honoured only when it is a kind's exact name
    std::optional<int64_t> folder;
    bool pinned = false;
    std::optional<uint32_t> sinceDays;  // 1 means since local midnight
    uint32_t limit = 0;                 // 0 means 200; capped to 1000
    uint32_t offset = 0;
};

constexpr uint32_t kDefaultRowLimit = 200;
constexpr uint32_t kMaxRowLimit = 1000;
constexpr int64_t kDayMs = 86'400'000;

// Missing members take their defaults and unknown members are ignored; a member of the wrong
// JSON type fails with a text naming it.
Result<Query> query_from_json(const nlohmann::json& value);
Result<Query> query_from_json(const nlohmann::ordered_json& value);

// The list for a query, newest use first with pinned clips ahead. Without a vault a search
// goes through the full-text index; with a vault (locked or not) rows are opened one at a
// time and matched in memory. Reads only.
Result<std::vector<ClipRow>> query_clips(Store& store, const Query& query, int64_t now);

// The FTS5 expression for a search text: every usable token as a quoted prefix term, all of
// them required; none when no token is left.
std::optional<std::string> match_expression(std::string_view text);

// Full lower-casing as to_lower gives it, with a shortcut for ASCII text, which is most of
// what an in-memory search lower-cases.
std::string search_lower(std::string_view text);

// The marked excerpt of an in-memory match; `words` are already lower-cased. The words that
// matched are between U+0001 and U+0002, and these marks are the excerpt's only controls: the
// text's own controls and invisible formatting characters show as marks (base/visible_text.hpp),
// so a clip cannot fake a match or reorder its row.
std::string search_excerpt(std::string_view haystack, const std::vector<std::string>& words);

// The excerpt that snippet() gave with the marks 0xFF and 0xFE around the words that matched
// (bytes that valid UTF-8, and so no stored text, never holds), in the form search_excerpt
// gives: the text made visible, then U+0001 and U+0002 for the marks.
std::string index_excerpt(std::string_view raw);

// Local midnight at the start of the day of `now`; now − 24 h when that midnight is missing
// or happens twice (a daylight-saving change at midnight) or cannot be computed.
int64_t start_of_today(int64_t now);

// The statement pieces a query turns into; exposed so that their exact texts can be checked.
struct Filters {
    std::vector<std::string> conditions;
    std::vector<std::variant<int64_t, std::string>> params;  // ?1, ?2, … in order
};
Filters query_filters(const Query& query, int64_t now);
// The effective row limit.
uint32_t row_limit(const Query& query);
// Plain listing; without a limit for the in-memory search.
std::string listing_statement(const Filters& filters, std::optional<std::pair<uint32_t, uint32_t>> limit_offset);
// Search through the index; the MATCH parameter is the one after the filters' parameters.
std::string index_search_statement(const Filters& filters, uint32_t limit, uint32_t offset);
// Binds the filters' parameters from ?1 on.
void bind_filters(Statement& stmt, const Filters& filters);

// Search through the index (index_search.cpp) gives the rows, order and excerpts of
// index_search_statement but makes excerpts for the page's rows only. It picks the page's ids
// first, by reading the history in order and matching texts in memory, or through the index
// when the words are rare; PagePlan forces one way, for tests.
enum class PagePlan { Auto, HistoryOrder, IndexOrder };
Result<std::vector<ClipRow>> index_search(Store& store, const Filters& filters, std::string_view text, uint32_t limit,
                                          uint32_t offset, PagePlan plan = PagePlan::Auto);
// The one statement that makes the excerpt of every match before sorting and cutting the
// page; the reference that index_search is compared with in tests.
Result<std::vector<ClipRow>> index_search_reference(Store& store, const Filters& filters, std::string_view text,
                                                    uint32_t limit, uint32_t offset);
// The ids, texts and sizes of the clips that pass the filters, in history order.
std::string candidates_statement(const Filters& filters);
// index_search_statement with the clip id as its only column.
std::string index_page_statement(const Filters& filters, uint32_t limit, uint32_t offset);
// The ids and excerpts of the page from the page's own full-text table; ?1 is the expression.
std::string page_excerpt_statement();
// The excerpts (by id) of a page's texts for a search text, by snippet() over a private index
// of those texts alone: the texts of the clips `ids` as stored, and `texts` given (opened from
// sealed rows). A long text is excerpted from a bounded window around its first match within
// its first 32 KB; one without the words there has none.
struct PageText {
    int64_t id;
    std::string_view text;
};
Result<std::unordered_map<int64_t, std::string>> page_excerpts(Store& store, const std::vector<int64_t>& ids,
                                                               const std::vector<PageText>& texts,
                                                               std::string_view search);
// The rows of these clips, opened, in this order (gone ones left out).
Result<std::vector<ClipRow>> rows_in_order(Store& store, const std::vector<int64_t>& ids);

}  // namespace fen
