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
// alone (a temporary full-text table over the same texts, same tokenizer), so no row outside
// the page is ever excerpted. An excerpt depends only on the row's text and the expression,
// so it is the one the history's index would give.
#include <algorithm>
#include <unordered_map>

#include "store/fts_match.hpp"
#include "store/query.hpp"

namespace fen {

namespace {

constexpr const char* kPageSetup =
    "CREATE TEMP VIEW IF NOT EXISTS clips_page_text AS SELECT id, text FROM main.clips;"
    "CREATE VIRTUAL TABLE IF NOT EXISTS temp.clips_page USING fts5(text, content='clips_page_text', "
    "content_rowid='id', tokenize='unicode61 remove_diacritics 2');";
constexpr const char* kPageBegin = "SAVEPOINT clips_page";
constexpr const char* kPageUndo = "ROLLBACK TO clips_page; RELEASE clips_page";
constexpr const char* kPageFill = "INSERT INTO temp.clips_page(rowid, text) SELECT id, text FROM clips WHERE id IN ({ids})";

// The first batch read in history order, and how many rows in all that order may read.
constexpr size_t kSampleRows = 256;
constexpr size_t kHistoryOrderRows = 4096;

// The page's ids in history order; none when the words match too rarely for that order.
Result<std::optional<std::vector<int64_t>>> page_in_history_order(Store& store, const Filters& filters,
                                                                 FtsMatcher& matcher, uint32_t limit,
                                                                 uint32_t offset, bool bounded) {
    auto stmt = store.db.prepare(candidates_statement(filters));
    if (!stmt) return tl::unexpected(stmt.error());
    bind_filters(*stmt, filters);
    std::vector<int64_t> ids;
    size_t read = 0;
    uint64_t matched = 0;
    const uint64_t wanted = uint64_t{offset} + limit;
    while (ids.size() < limit) {
        auto more = stmt->step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) break;
        ++read;
        auto text = stmt->text_view(1);
        if (text && matcher.matches(*text)) {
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

// The rows of the page, in its order, with their excerpts.
Result<std::vector<ClipRow>> page_rows(Store& store, const std::vector<int64_t>& ids, const std::string& expression) {
    if (ids.empty()) return std::vector<ClipRow>{};
    if (auto r = store.db.exec(kPageSetup); !r) return tl::unexpected(r.error());
    // The page's rows are written inside a savepoint that is rolled back afterwards: the
    // private index never leaves SQLite's page cache, and nothing is left to clear.
    if (auto r = store.db.exec(kPageBegin); !r) return tl::unexpected(r.error());
    struct Undo {
        Db& db;
        ~Undo() { (void)db.exec(kPageUndo); }
    } undo{store.db};
    std::string fill = kPageFill;
    fill.replace(fill.find("{ids}"), 5, id_list(ids));
    if (auto r = store.db.exec(fill.c_str()); !r) return tl::unexpected(r.error());

    std::unordered_map<int64_t, ClipRow> found;
    {
        auto stmt = store.db.prepare(page_excerpt_statement());
        if (!stmt) return tl::unexpected(stmt.error());
        stmt->bind(1, expression);
        while (true) {
            auto more = stmt->step();
            if (!more) return tl::unexpected(more.error());
            if (!*more) break;
            ClipRow row = open_clip_row(store, read_clip_row(*stmt, WithExcerpt::Yes));
            // A secret's excerpt would show the very text its masked preview hides.
            if (row.sensitive) row.snippet.reset();
            found.emplace(row.id, std::move(row));
        }
    }

    std::vector<ClipRow> rows;
    rows.reserve(ids.size());
    for (int64_t id : ids) {
        auto it = found.find(id);
        if (it != found.end()) rows.push_back(std::move(it->second));
    }
    return rows;
}

}  // namespace

std::string candidates_statement(const Filters& filters) {
    std::string sql = listing_statement(filters, std::nullopt);
    sql.replace(sql.find(CLIP_COLUMNS), std::string_view(CLIP_COLUMNS).size(), "c.id, c.text");
    return sql;
}

std::string index_page_statement(const Filters& filters, uint32_t limit, uint32_t offset) {
    std::string sql = index_search_statement(filters, limit, offset);
    std::string_view columns = ", snippet(clips_fts, 0, CAST(X'FF' AS TEXT), CAST(X'FE' AS TEXT), '\u2026', 16)";
    sql.replace(sql.find(columns), columns.size(), "");
    sql.replace(sql.find(CLIP_COLUMNS), std::string_view(CLIP_COLUMNS).size(), "c.id");
    return sql;
}

std::string page_excerpt_statement() {
    return std::string("SELECT ") + CLIP_COLUMNS +
           ", snippet(clips_page, 0, CAST(X'FF' AS TEXT), CAST(X'FE' AS TEXT), '\u2026', 16) FROM temp.clips_page JOIN clips c ON c.id = "
           "clips_page.rowid WHERE clips_page MATCH ?1";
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
        auto page = page_in_history_order(store, filters, *matcher, limit, offset, plan == PagePlan::Auto);
        if (!page) return tl::unexpected(page.error());
        ids = std::move(*page);
    }
    if (!ids) {
        auto page = page_in_index_order(store, filters, *expression, limit, offset);
        if (!page) return tl::unexpected(page.error());
        ids = std::move(*page);
    }
    return page_rows(store, *ids, *expression);
}

}  // namespace fen
