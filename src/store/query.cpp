#include "store/query.hpp"

#include <algorithm>
#include <ctime>
#include <limits>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <sodium.h>

#include "base/text.hpp"
#include "classify/kind.hpp"
#include "store/fts_match.hpp"
#include "store/picture_text_search.hpp"
#include "vault/record.hpp"

namespace fen {

namespace {

constexpr const char* kSelectVault = "SELECT value FROM settings WHERE key = ?1";
constexpr const char* kListing = "SELECT {columns} FROM clips c {where} ORDER BY c.pinned DESC, c.used_at DESC {limit}";
constexpr const char* kIndexSearch =
    "SELECT {columns}, snippet(clips_fts, 0, CAST(X'FF' AS TEXT), CAST(X'FE' AS TEXT), '\u2026', 16) FROM clips_fts JOIN clips c ON "
    "c.id = clips_fts.rowid WHERE {conditions} ORDER BY c.pinned DESC, c.used_at DESC LIMIT {limit} OFFSET {offset}";

// --- Reading the request ---------------------------------------------------------------

template <class Json>
struct Reader {
    const Json& obj;

    static Error wrong(const char* key) { return Error{std::string("invalid type for query member `") + key + "`"}; }

    const Json* find(const char* key) const {
        auto it = obj.find(key);
        return it == obj.end() ? nullptr : &*it;
    }

    // A whole number from the JSON; fractional numbers are not, even when written "5.0".
    static std::optional<int64_t> whole(const Json& v, int64_t min, int64_t max) {
        if (v.is_number_unsigned()) {
            auto u = v.template get<uint64_t>();
            if (u > static_cast<uint64_t>(max)) return std::nullopt;
            return static_cast<int64_t>(u);
        }
        if (v.is_number_integer()) {
            auto i = v.template get<int64_t>();
            if (i < min || i > max) return std::nullopt;
            return i;
        }
        return std::nullopt;
    }

    Status text(const char* key, std::string& out) const {
        const Json* v = find(key);
        if (!v) return {};
        if (!v->is_string()) return tl::unexpected(wrong(key));
        out = v->template get<std::string>();
        return {};
    }

    Status text_or_null(const char* key, std::optional<std::string>& out) const {
        const Json* v = find(key);
        if (!v || v->is_null()) return {};
        if (!v->is_string()) return tl::unexpected(wrong(key));
        out = v->template get<std::string>();
        return {};
    }

    Status boolean(const char* key, bool& out) const {
        const Json* v = find(key);
        if (!v) return {};
        if (!v->is_boolean()) return tl::unexpected(wrong(key));
        out = v->template get<bool>();
        return {};
    }

    Status i64_or_null(const char* key, std::optional<int64_t>& out) const {
        const Json* v = find(key);
        if (!v || v->is_null()) return {};
        auto n = whole(*v, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
        if (!n) return tl::unexpected(wrong(key));
        out = *n;
        return {};
    }

    Status u32(const char* key, uint32_t& out) const {
        const Json* v = find(key);
        if (!v) return {};
        auto n = whole(*v, 0, std::numeric_limits<uint32_t>::max());
        if (!n) return tl::unexpected(wrong(key));
        out = static_cast<uint32_t>(*n);
        return {};
    }

    Status u32_or_null(const char* key, std::optional<uint32_t>& out) const {
        const Json* v = find(key);
        if (!v || v->is_null()) return {};
        uint32_t n = 0;
        if (auto r = u32(key, n); !r) return r;
        out = n;
        return {};
    }
};

template <class Json>
Result<Query> read_query(const Json& value) {
    if (!value.is_object()) return fail("invalid type: query must be an object");
    Reader<Json> in{value};
    Query q;
    for (Status r : {in.text("text", q.text), in.text_or_null("kind", q.kind), in.i64_or_null("folder", q.folder),
                     in.boolean("pinned", q.pinned), in.u32_or_null("sinceDays", q.sinceDays),
                     in.u32("limit", q.limit), in.u32("offset", q.offset)}) {
        if (!r) return tl::unexpected(r.error());
    }
    return q;
}

// --- Statements ------------------------------------------------------------------------

std::string fill_in(std::string sql, std::string_view hole, std::string_view value) {
    sql.replace(sql.find(hole), hole.size(), value);
    return sql;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

Status check_parameters(const Statement& stmt, size_t expected) {
    if (static_cast<size_t>(stmt.parameter_count()) != expected) return fail("statement parameter count mismatch");
    return {};
}

// The vault is on while a readable record is stored, whether or not its key is in the slot.
Result<bool> vault_configured(Db& db) {
    auto stmt = db.prepare(kSelectVault);
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, "vault");
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row || stmt->is_null(0)) return false;
    return read_vault_record(stmt->text(0)).has_value();
}

// --- Engines ---------------------------------------------------------------------------

}  // namespace

Result<std::vector<ClipRow>> index_search_reference(Store& store, const Filters& filters, std::string_view text,
                                                    uint32_t limit, uint32_t offset) {
    auto expression = match_expression(text);
    if (!expression) return fail("no search terms");
    auto stmt = store.db.prepare(index_search_statement(filters, limit, offset));
    if (!stmt) return tl::unexpected(stmt.error());
    if (auto r = check_parameters(*stmt, filters.params.size() + 1); !r) return tl::unexpected(r.error());
    bind_filters(*stmt, filters);
    stmt->bind(static_cast<int>(filters.params.size()) + 1, *expression);
    std::vector<ClipRow> rows;
    while (true) {
        auto more = stmt->step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) break;
        ClipRow row = open_clip_row(store, read_clip_row(*stmt, WithExcerpt::Yes));
        // A secret's excerpt would show the very text its masked preview hides.
        if (row.sensitive) row.snippet.reset();
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

Result<std::vector<ClipRow>> plain_listing(Store& store, const Filters& filters, uint32_t limit, uint32_t offset) {
    auto stmt = store.db.prepare(listing_statement(filters, std::pair(limit, offset)));
    if (!stmt) return tl::unexpected(stmt.error());
    if (auto r = check_parameters(*stmt, filters.params.size()); !r) return tl::unexpected(r.error());
    bind_filters(*stmt, filters);
    std::vector<ClipRow> rows;
    while (true) {
        auto more = stmt->step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) break;
        rows.push_back(open_clip_row(store, read_clip_row(*stmt, WithExcerpt::No)));
    }
    return rows;
}

// A row read for the in-memory search, and whether it holds every term once opened.
struct Candidate {
    ClipRow row;
    bool match = false;
};

// Whether a folded text (IndexTokenizer::folded) holds every needle of the search terms.
bool holds_all(std::string_view folded, const std::vector<std::string>& needles) {
    return std::all_of(needles.begin(), needles.end(),
                       [&](const std::string& n) { return folded.find(n) != std::string_view::npos; });
}

void open_and_match(const Store& store, IndexTokenizer& tokenizer, const std::vector<std::string>& needles,
                    std::span<Candidate> part) {
    for (Candidate& c : part) {
        c.row = open_clip_row(store, std::move(c.row));
        if (c.row.locked) continue;
        std::string folded = tokenizer.folded(c.row.text ? *c.row.text : c.row.preview);
        c.match = holds_all(folded, needles);
        sodium_memzero(folded.data(), folded.size());
    }
}

// Opens a batch on all cores, each thread with its own tokenizer: the calling thread takes the
// first share, and any share whose thread or tokenizer cannot be started.
void open_and_match_parallel(const Store& store, IndexTokenizer& tokenizer, const std::vector<std::string>& needles,
                             std::vector<Candidate>& batch) {
    constexpr size_t kMinShare = 64;
    size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    threads = std::min(threads, std::max<size_t>(1, batch.size() / kMinShare));
    size_t share = (batch.size() + threads - 1) / threads;
    auto part = [&](size_t t) {
        size_t start = std::min(batch.size(), t * share);
        return std::span(batch).subspan(start, std::min(share, batch.size() - start));
    };
    std::vector<std::span<Candidate>> here{part(0)};
    std::vector<std::jthread> helpers;
    for (size_t t = 1; t < threads; ++t) {
        auto own = tokenizer.another();
        if (!own) {
            here.push_back(part(t));
            continue;
        }
        try {
            helpers.emplace_back([&store, &needles, p = part(t), own = std::make_shared<IndexTokenizer>(std::move(*own))] {
                open_and_match(store, *own, needles, p);
            });
        } catch (const std::system_error&) {
            here.push_back(part(t));
        }
    }
    for (auto p : here) open_and_match(store, tokenizer, needles, p);
}

// The excerpts of the in-memory search's page: snippet() over the page's opened texts, so that
// they are marked as the index marks them.
Status add_excerpts(Store& store, std::vector<ClipRow>& rows, std::string_view search) {
    std::vector<PageText> texts;
    for (const ClipRow& row : rows) texts.push_back({row.id, row.text ? *row.text : row.preview});
    auto excerpts = page_excerpts(store, {}, texts, search);
    if (!excerpts) return tl::unexpected(excerpts.error());
    for (ClipRow& row : rows) {
        if (auto it = excerpts->find(row.id); it != excerpts->end()) row.snippet = std::move(it->second);
    }
    return {};
}

// The search in memory over the opened texts kept while unlocked: ids are read in history
// order and matched against the kept texts; only the page's rows are read whole and opened.
// FIXME: a 2 MB clip on the page is opened whole (decrypted and parsed, about 15 ms) for its
// preview and excerpt, and its 2 MB of folded text is scanned by every search; keeping the
// preview and the first 32 KB of long clips beside their folded tokens would bound both.
Result<std::vector<ClipRow>> search_opened_texts(Store& store, const Filters& filters,
                                                 const std::vector<std::string>& needles,
                                                 std::string_view search, uint32_t limit, uint32_t offset) {
    std::vector<int64_t> page;
    {
        std::string sql = listing_statement(filters, std::nullopt);
        sql.replace(sql.find(CLIP_COLUMNS), std::string_view(CLIP_COLUMNS).size(), "c.id");
        auto stmt = store.db.prepare(sql);
        if (!stmt) return tl::unexpected(stmt.error());
        if (auto r = check_parameters(*stmt, filters.params.size()); !r) return tl::unexpected(r.error());
        bind_filters(*stmt, filters);
        uint32_t skipped = 0;
        while (page.size() < limit) {
            auto more = stmt->step();
            if (!more) return tl::unexpected(more.error());
            if (!*more) break;
            int64_t id = stmt->int64(0);
            std::string_view haystack;
            auto found = store.opened.find(id, haystack);
            if (found == OpenedTexts::Found::Unknown) {
                if (auto r = store.opened.refresh(store, {id}); !r) return tl::unexpected(r.error());
                found = store.opened.find(id, haystack);
            }
            if (found != OpenedTexts::Found::Text || !holds_all(haystack, needles)) continue;
            if (skipped < offset) {
                ++skipped;
                continue;
            }
            page.push_back(id);
        }
    }
    auto rows = rows_in_order(store, page);
    if (!rows) return tl::unexpected(rows.error());
    std::erase_if(*rows, [](const ClipRow& row) { return row.locked; });
    if (auto r = add_excerpts(store, *rows, search); !r) return tl::unexpected(r.error());
    return rows;
}

// Sealed texts are not in the index. They are matched the way the index matches (the texts and
// the terms folded into the index's tokens, every term a phrase whose last token is a prefix,
// all of them required), and excerpted the way it excerpts, so a search finds the same with the
// vault on as without. Once the opened texts kept while unlocked are built, the search matches
// them; until then (and with no key) rows are read in history order and opened in batches
// (spread over the cores, as opening and folding cost more than reading); matches are taken in
// order and reading stops as soon as the page is full. Batches start small, so a page that
// fills from the first rows costs little, and double up to a cap.
Result<std::vector<ClipRow>> memory_search(Store& store, const Filters& filters, std::string_view text,
                                           uint32_t limit, uint32_t offset) {
    auto expression = match_expression(text);
    if (!expression) return std::vector<ClipRow>{};
    auto tokenizer = IndexTokenizer::create(store.db);
    if (!tokenizer) return tl::unexpected(tokenizer.error());
    auto needles = folded_needles(*tokenizer, match_terms(text));
    // A term without a token matches nothing, as in the index.
    if (!needles) return std::vector<ClipRow>{};
    auto ready = store.opened.ready(store);
    if (!ready) return tl::unexpected(ready.error());
    if (*ready) return search_opened_texts(store, filters, *needles, text, limit, offset);

    std::vector<ClipRow> rows;
    {
        auto stmt = store.db.prepare(listing_statement(filters, std::nullopt));
        if (!stmt) return tl::unexpected(stmt.error());
        if (auto r = check_parameters(*stmt, filters.params.size()); !r) return tl::unexpected(r.error());
        bind_filters(*stmt, filters);
        uint32_t skipped = 0;
        size_t batch_size = 64;
        bool more_rows = true;
        while (more_rows && rows.size() < limit) {
            std::vector<Candidate> batch;
            batch.reserve(batch_size);
            while (batch.size() < batch_size) {
                auto more = stmt->step();
                if (!more) return tl::unexpected(more.error());
                if (!*more) {
                    more_rows = false;
                    break;
                }
                ClipRow read = read_clip_row(*stmt, WithExcerpt::No);
                // A secret is never a search result, so it is not worth opening.
                if (!read.sensitive) batch.push_back({std::move(read)});
            }
            batch_size = std::min<size_t>(batch_size * 2, 2048);
            open_and_match_parallel(store, *tokenizer, *needles, batch);
            for (Candidate& c : batch) {
                if (!c.match) continue;
                if (skipped < offset) {
                    ++skipped;
                    continue;
                }
                rows.push_back(std::move(c.row));
                if (rows.size() >= limit) break;
            }
        }
    }
    if (auto r = add_excerpts(store, rows, text); !r) return tl::unexpected(r.error());
    return rows;
}

// The instant of local 00:00:00 on the day of `t`, when it happened exactly once.
std::optional<time_t> local_midnight(time_t t) {
    struct tm day {};
    if (!localtime_r(&t, &day)) return std::nullopt;
    auto is_that_midnight = [&](time_t u) {
        struct tm back {};
        return localtime_r(&u, &back) && back.tm_year == day.tm_year && back.tm_mon == day.tm_mon &&
               back.tm_mday == day.tm_mday && back.tm_hour == 0 && back.tm_min == 0 && back.tm_sec == 0;
    };
    struct tm midnight = day;
    midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
    midnight.tm_isdst = -1;
    time_t m = mktime(&midnight);
    // mktime moves a wall time that a spring-forward skipped to another hour; it does not
    // say so, but the round trip shows it.
    if (m == static_cast<time_t>(-1) || !is_that_midnight(m)) return std::nullopt;
    // A fall-back at midnight shows the same wall time under the offset in force on the other
    // side of the change; look a day either way for that offset.
    time_t wall = m + midnight.tm_gmtoff;
    for (time_t probe : {m - 86400, m + 86400}) {
        struct tm there {};
        if (!localtime_r(&probe, &there)) return std::nullopt;
        time_t other = wall - there.tm_gmtoff;
        if (other != m && is_that_midnight(other)) return std::nullopt;
    }
    return m;
}

}  // namespace

void bind_filters(Statement& stmt, const Filters& filters) {
    int n = 0;
    for (const auto& p : filters.params) {
        ++n;
        std::visit([&](const auto& v) { stmt.bind(n, v); }, p);
    }
}

Result<Query> query_from_json(const nlohmann::json& value) { return read_query(value); }
Result<Query> query_from_json(const nlohmann::ordered_json& value) { return read_query(value); }

uint32_t row_limit(const Query& query) {
    if (query.limit == 0) return kDefaultRowLimit;
    return std::min(query.limit, kMaxRowLimit);
}

Filters query_filters(const Query& query, int64_t now) {
    Filters f;
    auto add = [&](std::string column, std::variant<int64_t, std::string> value) {
        f.params.push_back(std::move(value));
        f.conditions.push_back(column + " = ?" + std::to_string(f.params.size()));
    };
    if (query.kind && kind_from_name(*query.kind)) add("c.kind", *query.kind);
    if (query.folder) add("c.folder_id", *query.folder);
    if (query.pinned) f.conditions.push_back("c.pinned = 1");
    if (query.sinceDays) {
        uint32_t d = *query.sinceDays;
        int64_t cutoff = d == 1 ? start_of_today(now) : now - static_cast<int64_t>(d) * kDayMs;
        f.params.emplace_back(cutoff);
        f.conditions.push_back("c.used_at >= ?" + std::to_string(f.params.size()));
    }
    return f;
}

std::string listing_statement(const Filters& filters, std::optional<std::pair<uint32_t, uint32_t>> limit_offset) {
    std::string where = filters.conditions.empty() ? "" : "WHERE " + joined(filters.conditions, " AND ");
    std::string limit;
    if (limit_offset) {
        limit = "LIMIT " + std::to_string(limit_offset->first) + " OFFSET " + std::to_string(limit_offset->second);
    }
    std::string sql = fill_in(kListing, "{columns}", CLIP_COLUMNS);
    sql = fill_in(std::move(sql), "{where}", where);
    return fill_in(std::move(sql), "{limit}", limit);
}

std::string index_search_statement(const Filters& filters, uint32_t limit, uint32_t offset) {
    std::vector<std::string> conditions;
    conditions.push_back("clips_fts MATCH ?" + std::to_string(filters.params.size() + 1));
    conditions.insert(conditions.end(), filters.conditions.begin(), filters.conditions.end());
    std::string sql = fill_in(kIndexSearch, "{columns}", CLIP_COLUMNS);
    sql = fill_in(std::move(sql), "{conditions}", joined(conditions, " AND "));
    sql = fill_in(std::move(sql), "{limit}", std::to_string(limit));
    return fill_in(std::move(sql), "{offset}", std::to_string(offset));
}

Result<std::vector<ClipRow>> query_clips(Store& store, const Query& query, int64_t now) {
    Filters filters = query_filters(query, now);
    uint32_t limit = row_limit(query);
    std::string_view t = trim(query.text);

    auto vault = vault_configured(store.db);
    if (!vault) return tl::unexpected(vault.error());
    if (*vault) {
        // As without the vault, a text with no usable token is no search.
        if (!match_expression(t)) return plain_listing(store, filters, limit, query.offset);
        return search_with_pictures(store, filters, t, limit, query.offset, PictureSearch::Memory,
                                    [&](uint32_t l, uint32_t o) { return memory_search(store, filters, t, l, o); });
    }
    if (match_expression(t)) {
        return search_with_pictures(store, filters, t, limit, query.offset, PictureSearch::Index,
                                    [&](uint32_t l, uint32_t o) { return index_search(store, filters, t, l, o); });
    }
    return plain_listing(store, filters, limit, query.offset);
}

int64_t start_of_today(int64_t now) {
    time_t seconds = static_cast<time_t>(now >= 0 ? now / 1000 : -((-now + 999) / 1000));
    if (auto m = local_midnight(seconds)) return static_cast<int64_t>(*m) * 1000;
    return now - kDayMs;
}

}  // namespace fen
