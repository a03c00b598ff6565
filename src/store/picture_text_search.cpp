/*
 * Finds pictures by the words recognised in them and merges them into the pages of the clip
 * search. Matches come from the full-text index or from texts opened one at a time, in either case
 * pinned first and then by latest use. The merge walks the pictures and the clips side by side and
 * relies on both lists having that order. The page is cut only after merging, so the offset counts
 * rows of the joined list and not of either source.
 */
#include "store/picture_text_search.hpp"

#include <algorithm>
#include <unordered_map>

#include "base/text.hpp"
#include "store/clip_delete.hpp"
#include "vault/seal.hpp"

namespace fen {

namespace {

// The bytes FF and FE never occur in valid UTF-8, so as marks around the matched words they cannot
// be confused with characters of the text itself.
constexpr const char* kIndexMatches =
    "SELECT c.id, c.pinned, c.used_at, snippet(picture_text_fts, 0, CAST(X'FF' AS TEXT), CAST(X'FE' AS TEXT), '\u2026', 16) FROM "
    "picture_text_fts JOIN clips c ON c.id = picture_text_fts.rowid WHERE {conditions} ORDER BY c.pinned DESC, "
    "c.used_at DESC LIMIT {count}";
// There is no LIMIT because the query cannot tell which texts will match; memory_matches stops
// stepping once it has enough.
constexpr const char* kMemoryCandidates =
    "SELECT c.id, c.pinned, c.used_at, p.text, p.cipher FROM picture_text p JOIN clips c ON c.id = p.clip_id "
    "{where} ORDER BY c.pinned DESC, c.used_at DESC";

// The hole must occur in the SQL: if find came back with npos, replace would throw. Only its first
// occurrence is filled.
std::string fill_in(std::string sql, std::string_view hole, std::string_view value) {
    sql.replace(sql.find(hole), hole.size(), value);
    return sql;
}

// No parts give an empty string, so a caller has to leave out the WHERE itself in that case.
std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : " AND ") + part;
    return out;
}

Result<std::vector<PictureMatch>> index_matches(Store& store, const Filters& filters, std::string_view text,
                                                uint32_t count) {
    auto expression = match_expression(text);
    // A text that yields no expression finds nothing, which is an empty result and not an error.
    if (!expression) return std::vector<PictureMatch>{};
    // The expression takes the number after the filters' parameters: with two of them it is ?3,
    // leaving ?1 and ?2 to bind_filters. The bind below must use the same number.
    std::vector<std::string> conditions{"picture_text_fts MATCH ?" + std::to_string(filters.params.size() + 1)};
    conditions.insert(conditions.end(), filters.conditions.begin(), filters.conditions.end());
    std::string sql = fill_in(kIndexMatches, "{conditions}", joined(conditions));
    auto stmt = store.db.prepare(fill_in(std::move(sql), "{count}", std::to_string(count)));
    if (!stmt) return tl::unexpected(stmt.error());
    bind_filters(*stmt, filters);
    stmt->bind(static_cast<int>(filters.params.size()) + 1, *expression);
    std::vector<PictureMatch> matches;
    while (true) {
        auto more = stmt->step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return matches;
        matches.push_back({stmt->int64(0), stmt->int64(1) != 0, stmt->int64(2), index_excerpt(stmt->text(3))});
    }
}

// Sealed texts are opened one by one with the key in the slot; recognised pictures are few
// beside the clips, so opening them all per search costs little.
Result<std::vector<PictureMatch>> memory_matches(Store& store, const Filters& filters, std::string_view text,
                                                 uint32_t count) {
    std::vector<std::string> words;
    // Words and texts have to go through the same search_lower, or equal words could fail to
    // match.
    for (auto piece : split_white_space(text)) words.push_back(search_lower(piece));
    if (words.empty()) return std::vector<PictureMatch>{};
    std::string where = filters.conditions.empty() ? "" : "WHERE " + joined(filters.conditions);
    auto stmt = store.db.prepare(fill_in(kMemoryCandidates, "{where}", where));
    if (!stmt) return tl::unexpected(stmt.error());
    bind_filters(*stmt, filters);
    std::vector<PictureMatch> matches;
    // Rows arrive in history order, so the first `count` hits are the right ones and the texts
    // after them need not be opened.
    while (matches.size() < count) {
        auto more = stmt->step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) break;
        std::string haystack;
        if (auto blob = stmt->blob_view(4)) {
            // A sealed text without a key, or one that does not open, is passed over, and the
            // search goes on with the next row.
            if (!store.key.full()) continue;
            auto opened = unseal(store.key.key(), *blob);
            if (!opened) continue;
            haystack.assign(opened->begin(), opened->end());
        } else if (auto plain = stmt->text_view(3)) {
            haystack = *plain;
        }
        if (haystack.empty()) continue;
        std::string lower = search_lower(haystack);
        // Every word must occur, but anywhere, even inside a longer word: "art" matches "party".
        // The excerpt is cut from the haystack, which keeps its original case.
        bool all = std::all_of(words.begin(), words.end(),
                               [&](const std::string& w) { return lower.find(w) != std::string::npos; });
        if (all) matches.push_back({stmt->int64(0), stmt->int64(1) != 0, stmt->int64(2), search_excerpt(haystack, words)});
    }
    return matches;
}

// An IN list says nothing about the order of its rows, so they are gathered by id and then given
// out in the order of the matches. Clips that are gone or still locked are dropped, so the result
// can be shorter than the matches.
Result<std::vector<ClipRow>> picture_rows(Store& store, const std::vector<PictureMatch>& matches) {
    std::vector<int64_t> ids;
    for (const auto& m : matches) ids.push_back(m.id);
    auto stmt = store.db.prepare(std::string("SELECT ") + CLIP_COLUMNS + " FROM clips c WHERE c.id IN (" +
                                 id_list(ids) + ")");
    if (!stmt) return tl::unexpected(stmt.error());
    auto found = opened_rows_by_id(store, *stmt);
    if (!found) return tl::unexpected(found.error());
    std::vector<ClipRow> rows;
    for (const auto& m : matches) {
        auto it = found->find(m.id);
        if (it == found->end() || it->second.locked) continue;
        it->second.snippet = m.excerpt;
        it->second.inPicture = true;
        // Moving out of the map is possible because clip_id is the primary key of the texts, so
        // each id comes up once among the matches.
        rows.push_back(std::move(it->second));
    }
    return rows;
}

// Pinned first, then the most recently used: the order of every listing.
bool before(const ClipRow& a, const ClipRow& b) {
    // Rows equal in both fields are not before each other; the merge relies on this to settle
    // ties.
    if (a.pinned != b.pinned) return a.pinned;
    return a.usedAt > b.usedAt;
}

}  // namespace

Result<std::vector<PictureMatch>> picture_text_matches(Store& store, const Filters& filters, std::string_view text,
                                                       PictureSearch how, uint32_t count) {
    if (count == 0) return std::vector<PictureMatch>{};
    return how == PictureSearch::Index ? index_matches(store, filters, text, count)
                                       : memory_matches(store, filters, text, count);
}

Result<std::vector<ClipRow>> search_with_pictures(Store& store, const Filters& filters, std::string_view text,
                                                  uint32_t limit, uint32_t offset, PictureSearch how,
                                                  const ClipPage& clip_page) {
    // The sum is made in 64 bits and capped: a limit of 50 with an offset of 4294967290 would wrap
    // to 44 in 32 bits. With limit 10 and offset 20, 30 rows of each list are needed, since the
    // whole page may come from just one of them.
    const auto wanted = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{limit} + offset, UINT32_MAX));
    auto matches = picture_text_matches(store, filters, text, how, wanted);
    if (!matches) return tl::unexpected(matches.error());
    if (matches->empty()) return clip_page(limit, offset);

    // Both lists are in history order, so the page lies within the first `wanted` of each.
    auto clips = clip_page(wanted, 0);
    if (!clips) return tl::unexpected(clips.error());
    auto pictures = picture_rows(store, *matches);
    if (!pictures) return tl::unexpected(pictures.error());
    std::vector<ClipRow> merged;
    merged.reserve(clips->size() + pictures->size());
    std::unordered_map<int64_t, bool> seen;
    auto a = clips->begin();
    auto b = pictures->begin();
    while (a != clips->end() || b != pictures->end()) {
        // The tests are ordered so that neither iterator is read at its end: once the clips run
        // out, the loop condition promises a picture. A tie goes to the clip, so a picture present
        // in both lists is taken from the clips first and its second row is the one skipped.
        bool take_picture = a == clips->end() || (b != pictures->end() && before(*b, *a));
        ClipRow& row = take_picture ? *b++ : *a++;
        // A picture whose own description matched too is listed once.
        if (!seen.emplace(row.id, true).second) continue;
        merged.push_back(std::move(row));
    }
    std::vector<ClipRow> page;
    // Duplicates are gone by now, so none of them uses up a place in the offset or the page. An
    // offset past the end gives an empty page.
    for (size_t i = offset; i < merged.size() && page.size() < limit; ++i) page.push_back(std::move(merged[i]));
    return page;
}

}  // namespace fen
