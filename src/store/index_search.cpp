// Search through the full-text index, making excerpts for the rows of the page only.
//
// The page is picked first, over ids and the ordering columns, in one of two ways:
// - in history order: the clips that pass the filters are read newest first (the ordering
//   index serves this) and each text is matched in memory with the index's own tokenizer,
//   until the page is full. Words that most clips hold fill a page from the first few hundred
//   rows, while the index would have to merge the lists of every word they start.
// - in index order: the full-text statement with the clip id as its only column, sorted and
//   cut by SQLite. Rare words find their few rows through the index at once.
// A first batch read in history order shows how often the words match; when the page would
// need too many rows at that rate, the index takes over.
//
// The page's excerpts are then made by snippet() over a private index of the page's rows
// alone (a temporary full-text table, in memory, same tokenizer), so no row outside the page
// is ever excerpted. It holds each text's first 32,768 characters only: snippet() reads and
// tokenizes the whole of every text it excerpts, and a clip may hold 2 MB. An excerpt depends
// only on the row's text and the expression, so it is the one the history's index would give
// within that window; a row whose words lie beyond it shows its preview instead.
//
// Reading the history in order, only the first 32 KB of a longer text are tokenized; when the
// words are not there, the index tells whether that one row matches.
#include <algorithm>
#include <unordered_map>

#include "store/fts_match.hpp"
#include "store/query.hpp"

namespace fen {

namespace {

constexpr const char* kPageSetup =
    "CREATE VIRTUAL TABLE IF NOT EXISTS temp.page_texts USING fts5(text, tokenize='unicode61 remove_diacritics 2');";
constexpr const char* kPageBegin = "SAVEPOINT page_texts";
constexpr const char* kPageUndo = "ROLLBACK TO page_texts; RELEASE page_texts";
constexpr const char* kPageAdd = "INSERT INTO temp.page_texts(rowid, text) VALUES (?1, ?2)";
// The page's texts, but for a long one (read alone afterwards, its window only).
constexpr const char* kTextsOfPage =
    "SELECT id, CASE WHEN bytes <= 2048 THEN text END FROM clips WHERE id IN ({ids}) AND text IS NOT NULL";
// The page's rows, without the text of a long one, which nothing here needs whole (a sealed
// row's text is in its cipher).
constexpr const char* kRowsOfPage = "SELECT {columns} FROM clips c WHERE c.id IN ({ids})";
constexpr const char* kTextColumn = "c.text";
constexpr const char* kShortText = "CASE WHEN c.bytes <= 32768 THEN c.text END";
// Whether one clip matches, asked of the index (for a text too long to tokenize here).
constexpr const char* kIndexHasRow = "SELECT 1 FROM clips_fts WHERE clips_fts MATCH ?1 AND rowid = ?2";
// Of a text read in history order, this many bytes at most are tokenized.
constexpr int64_t kTokenizedBytes = 32768;
// Of a text excerpted, its first 32,768 bytes are read (alone) to find the first match, and
// snippet() is given 2,048 bytes from a few tokens ahead of it: snippet() weighs every window of
// every match in what it is given against each other, which costs the square of the matches,
// and common words match thousands of times in 32 KB of prose. A text of up to 2,048 bytes is
// given whole, so that its excerpt is the one the history's index gives.
constexpr size_t kExcerptBytes = 32768;
constexpr size_t kSnippetBytes = 2048;
constexpr size_t kTokensAhead = 8;

// The first `n` bytes of a text at most, cut before a character that would be split.
std::string_view first_bytes(std::string_view text, size_t n) {
    if (text.size() <= n) return text;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

// The first batch read in history order, and how many rows in all that order may read.
constexpr size_t kSampleRows = 256;
constexpr size_t kHistoryOrderRows = 4096;

// The page's ids in history order; none when the words match too rarely for that order.
Result<std::optional<std::vector<int64_t>>> page_in_history_order(Store& store, const Filters& filters,
                                                                 FtsMatcher& matcher, const std::string& expression,
                                                                 uint32_t limit, uint32_t offset, bool bounded) {
    auto stmt = store.db.prepare(candidates_statement(filters));
    if (!stmt) return tl::unexpected(stmt.error());
    bind_filters(*stmt, filters);
    auto in_index = store.db.prepare(kIndexHasRow);
    if (!in_index) return tl::unexpected(in_index.error());
    auto matches = [&](int64_t id, std::optional<std::string_view> text, int64_t bytes) -> Result<bool> {
        if (bytes <= kTokenizedBytes) return text && matcher.matches(*text);
        // The first part of a long text holds the words more often than not, and is read
        // alone. A cut word can only fail to match there (a whole word cut short, or a prefix
        // longer than what is left), never match wrongly, so only a miss asks the index.
        auto head = store.db.read_prefix("clips", "text", id, kTokenizedBytes);
        if (!head) return tl::unexpected(head.error());
        if (!*head) return false;
        if (matcher.matches(first_bytes(**head, kTokenizedBytes - 1))) return true;
        // A reset clears the bindings.
        in_index->bind(1, expression).bind(2, id);
        auto found = in_index->step();
        if (auto r = in_index->reset(); !r) return tl::unexpected(r.error());
        return found;
    };
    std::vector<int64_t> ids;
    size_t read = 0;
    uint64_t matched = 0;
    const uint64_t wanted = uint64_t{offset} + limit;
    while (ids.size() < limit) {
        auto more = stmt->step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) break;
        ++read;
        auto match = matches(stmt->int64(0), stmt->text_view(1), stmt->int64(2));
        if (!match) return tl::unexpected(match.error());
        if (*match) {
            if (matched++ >= offset) ids.push_back(stmt->int64(0));
        }
        if (!bounded) continue;
        if (read == kSampleRows) {
            // Rows still to read at the rate seen so far.
            uint64_t rest = matched ? (wanted - std::min(wanted, matched)) * read / matched : UINT64_MAX;
            if (rest > kHistoryOrderRows - read) return std::optional<std::vector<int64_t>>();
        }
        if (read >= kHistoryOrderRows) return std::optional<std::vector<int64_t>>();
    }
    return std::optional(std::move(ids));
}

Result<std::vector<int64_t>> page_in_index_order(Store& store, const Filters& filters, const std::string& expression,
                                                 uint32_t limit, uint32_t offset) {
    auto stmt = store.db.prepare(index_page_statement(filters, limit, offset));
    if (!stmt) return tl::unexpected(stmt.error());
    if (static_cast<size_t>(stmt->parameter_count()) != filters.params.size() + 1) {
        return fail("statement parameter count mismatch");
    }
    bind_filters(*stmt, filters);
    stmt->bind(static_cast<int>(filters.params.size()) + 1, expression);
    std::vector<int64_t> ids;
    while (true) {
        auto more = stmt->step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) break;
        ids.push_back(stmt->int64(0));
    }
    return ids;
}

std::string id_list(const std::vector<int64_t>& ids) {
    std::string list;
    for (int64_t id : ids) {
        if (!list.empty()) list += ',';
        list += std::to_string(id);
    }
    return list;
}

}  // namespace

std::string candidates_statement(const Filters& filters) {
    std::string sql = listing_statement(filters, std::nullopt);
    // A long text is not read here (its first part is, on its own).
    sql.replace(sql.find(CLIP_COLUMNS), std::string_view(CLIP_COLUMNS).size(),
                std::string("c.id, ") + kShortText + ", c.bytes");
    return sql;
}

Result<std::unordered_map<int64_t, std::string>> page_excerpts(Store& store, const std::vector<int64_t>& ids,
                                                               const std::vector<PageText>& texts,
                                                               std::string_view search) {
    std::unordered_map<int64_t, std::string> excerpts;
    if (ids.empty() && texts.empty()) return excerpts;
    auto expression = match_expression(search);
    if (!expression) return excerpts;
    auto matcher = FtsMatcher::create(store.db, match_terms(search));
    if (!matcher) return tl::unexpected(matcher.error());
    // Ids whose window starts after the text's start: their excerpt says so.
    std::unordered_map<int64_t, bool> cut;
    if (auto r = store.db.exec(kPageSetup); !r) return tl::unexpected(r.error());
    // The page's rows are written inside a savepoint that is rolled back afterwards: the
    // private index never leaves SQLite's page cache, and nothing is left to clear.
    if (auto r = store.db.exec(kPageBegin); !r) return tl::unexpected(r.error());
    struct Undo {
        Db& db;
        ~Undo() { (void)db.exec(kPageUndo); }
    } undo{store.db};
    auto add = store.db.prepare(kPageAdd);
    if (!add) return tl::unexpected(add.error());
    auto put = [&](int64_t id, std::string_view text) -> Status {
        text = first_bytes(text, kExcerptBytes);
        if (text.size() > kSnippetBytes) {
            auto hit = matcher->first_hit(text, kTokensAhead);
            if (!hit) return {};
            cut[id] = hit->first > 0;
            text = first_bytes(text.substr(hit->first), kSnippetBytes);
        }
        add->bind(1, id).bind(2, text);
        if (auto r = add->run(); !r) return r;
        return add->reset();
    };
    if (!ids.empty()) {
        // The short texts are read as they are; of a long one only the window is read.
        std::string select = kTextsOfPage;
        select.replace(select.find("{ids}"), 5, id_list(ids));
        auto texts_of_page = store.db.prepare(select);
        if (!texts_of_page) return tl::unexpected(texts_of_page.error());
        std::vector<int64_t> longs;
        while (true) {
            auto more = texts_of_page->step();
            if (!more) return tl::unexpected(more.error());
            if (!*more) break;
            auto text = texts_of_page->text_view(1);
            if (!text) {
                longs.push_back(texts_of_page->int64(0));
                continue;
            }
            if (auto r = put(texts_of_page->int64(0), *text); !r) return tl::unexpected(r.error());
        }
        for (int64_t id : longs) {
            auto head = store.db.read_prefix("clips", "text", id, kExcerptBytes + 4);
            if (!head) return tl::unexpected(head.error());
            if (!*head) continue;
            if (auto r = put(id, **head); !r) return tl::unexpected(r.error());
        }
    }
    for (const auto& [id, text] : texts) {
        if (auto r = put(id, text); !r) return tl::unexpected(r.error());
    }
    auto stmt = store.db.prepare(page_excerpt_statement());
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, *expression);
    while (true) {
        auto more = stmt->step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) break;
        int64_t id = stmt->int64(0);
        std::string excerpt = index_excerpt(stmt->text_view(1).value_or(""));
        if (cut[id] && !excerpt.starts_with("\u2026")) excerpt = "\u2026" + excerpt;
        excerpts.emplace(id, std::move(excerpt));
    }
    return excerpts;
}

Result<std::vector<ClipRow>> rows_in_order(Store& store, const std::vector<int64_t>& ids) {
    std::vector<ClipRow> rows;
    if (ids.empty()) return rows;
    std::string columns = CLIP_COLUMNS;
    columns.replace(columns.find(kTextColumn), std::string_view(kTextColumn).size(), kShortText);
    std::string sql = kRowsOfPage;
    sql.replace(sql.find("{columns}"), 9, columns);
    sql.replace(sql.find("{ids}"), 5, id_list(ids));
    auto stmt = store.db.prepare(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    auto found = opened_rows_by_id(store, *stmt);
    if (!found) return tl::unexpected(found.error());
    rows.reserve(ids.size());
    for (int64_t id : ids) {
        if (auto it = found->find(id); it != found->end()) rows.push_back(std::move(it->second));
    }
    return rows;
}

std::string index_page_statement(const Filters& filters, uint32_t limit, uint32_t offset) {
    std::string sql = index_search_statement(filters, limit, offset);
    std::string_view columns = ", snippet(clips_fts, 0, CAST(X'FF' AS TEXT), CAST(X'FE' AS TEXT), '\u2026', 16)";
    sql.replace(sql.find(columns), columns.size(), "");
    sql.replace(sql.find(CLIP_COLUMNS), std::string_view(CLIP_COLUMNS).size(), "c.id");
    return sql;
}

std::string page_excerpt_statement() {
    // Marked with bytes that valid UTF-8, and so no stored text, never holds (index_excerpt).
    return "SELECT rowid, snippet(page_texts, 0, CAST(X'FF' AS TEXT), CAST(X'FE' AS TEXT), '\u2026', 16) FROM "
           "temp.page_texts WHERE page_texts MATCH ?1";
}

Result<std::vector<ClipRow>> index_search(Store& store, const Filters& filters, std::string_view text,
                                          uint32_t limit, uint32_t offset, PagePlan plan) {
    std::vector<std::string> terms = match_terms(text);
    auto expression = match_expression(text);
    if (!expression) return fail("no search terms");
    std::optional<std::vector<int64_t>> ids;
    if (plan != PagePlan::IndexOrder) {
        auto matcher = FtsMatcher::create(store.db, terms);
        if (!matcher) return tl::unexpected(matcher.error());
        auto page = page_in_history_order(store, filters, *matcher, *expression, limit, offset, plan == PagePlan::Auto);
        if (!page) return tl::unexpected(page.error());
        ids = std::move(*page);
    }
    if (!ids) {
        auto page = page_in_index_order(store, filters, *expression, limit, offset);
        if (!page) return tl::unexpected(page.error());
        ids = std::move(*page);
    }
    auto excerpts = page_excerpts(store, *ids, {}, text);
    if (!excerpts) return tl::unexpected(excerpts.error());
    auto rows = rows_in_order(store, *ids);
    if (!rows) return tl::unexpected(rows.error());
    for (ClipRow& row : *rows) {
        // A secret's excerpt would show the very text its masked preview hides.
        if (row.sensitive) continue;
        if (auto it = excerpts->find(row.id); it != excerpts->end()) row.snippet = std::move(it->second);
    }
    return rows;
}

}  // namespace fen
