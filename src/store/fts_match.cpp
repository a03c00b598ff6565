/*
 * Splits text into search tokens with SQLite's own FTS5 tokenizer and compares terms with texts in
 * memory, without querying the index. A tokenizer is looked up through a connection, and xTokenize
 * hands its tokens one by one to a callback that fills vectors owned by the caller. Those vectors
 * are reused between texts, so only the first `count` entries belong to the latest one. The
 * matcher tokenizes its terms once, when it is created, and each text as it is tested; the folded
 * strings offer the same test as a plain substring search.
 */
#include "store/fts_match.hpp"

#include <sqlite3.h>

#include <algorithm>

#include "base/text.hpp"

namespace fen {

namespace {

// The tokenizer and its arguments of the clips_fts table.
constexpr const char* kTokenizerName = "unicode61";
// xCreate receives these as a name and its value, and new_instance passes their number, 2, by
// hand. Arguments other than the table's would fold letters differently and make the results here
// disagree with the index.
const char* kTokenizerArgs[] = {"remove_diacritics", "2"};

// These signs stay in a term although unicode61 separates tokens at them: "foo-bar" remains one
// term and later becomes the phrase foo, bar, whose words must stand side by side.
bool kept_punctuation(char32_t c) {
    return c == U'#' || c == U'-' || c == U'.' || c == U'/' || c == U'@' || c == U'_';
}

// FTS5 hands out its API through a bound pointer: stepping the SELECT writes the address into
// `api`. It stays null when the statement can't be prepared, as in an SQLite without fts5(), and
// the caller tests for that.
fts5_api* fts5_api_of(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(stmt, 1, &api, "fts5_api_ptr", nullptr);
        sqlite3_step(stmt);
    }
    // Finalizing a null statement does nothing, so a failed prepare needs no branch of its own.
    sqlite3_finalize(stmt);
    return api;
}

// Passed through xTokenize's context pointer; it borrows the vectors and counter of one `run` call
// and owns nothing.
struct Collect {
    std::vector<std::string>* tokens;
    size_t* count;
    std::vector<size_t>* starts;  // each token's first byte in the text, when wanted
};

// Overwrites strings left from earlier texts before growing the vector, which reuses their
// buffers. With 5 strings left and 3 tokens now, the count ends at 3 and entries 3 and 4 are
// stale.
int collect_token(void* ctx, int flags, const char* token, int bytes, int start, int) {
    auto* c = static_cast<Collect*>(ctx);
    // unicode61 gives no colocated tokens (synonyms); every token takes the next position.
    if (flags & FTS5_TOKEN_COLOCATED) return SQLITE_OK;
    if (*c->count == c->tokens->size()) c->tokens->emplace_back();
    if (c->starts) {
        // Tested apart from the tokens, whose vector may already be longer from runs that did not
        // ask for starts.
        if (*c->count == c->starts->size()) c->starts->emplace_back();
        (*c->starts)[*c->count] = static_cast<size_t>(start);
    }
    (*c->tokens)[(*c->count)++].assign(token, static_cast<size_t>(bytes));
    return SQLITE_OK;
}

}  // namespace

// Keeps the method table and user pointer beside the instance they made, so that `another` needs
// no second lookup and the destructor deletes through the right table.
struct IndexTokenizer::State {
    fts5_tokenizer methods{};
    void* user = nullptr;
    Fts5Tokenizer* instance = nullptr;

    ~State() {
        if (instance) methods.xDelete(instance);
    }
};

namespace {

Result<std::unique_ptr<IndexTokenizer::State>> new_instance(const fts5_tokenizer& methods, void* user) {
    auto state = std::make_unique<IndexTokenizer::State>();
    state->methods = methods;
    state->user = user;
    if (methods.xCreate(user, kTokenizerArgs, 2, &state->instance) != SQLITE_OK) {
        // The destructor calls xDelete on any non-null pointer, so whatever a failed xCreate left
        // must be cleared.
        state->instance = nullptr;
        return fail("the full-text tokenizer could not start");
    }
    return state;
}

}  // namespace

Result<IndexTokenizer> IndexTokenizer::create(Db& db) {
    fts5_api* api = fts5_api_of(db.handle());
    if (!api) return fail("the full-text search module is missing");
    fts5_tokenizer methods{};
    void* user = nullptr;
    if (api->xFindTokenizer(api, kTokenizerName, &user, &methods) != SQLITE_OK) {
        return fail("the full-text tokenizer could not start");
    }
    auto state = new_instance(methods, user);
    if (!state) return tl::unexpected(state.error());
    IndexTokenizer t;
    t.state_ = std::move(*state);
    return t;
}

Result<IndexTokenizer> IndexTokenizer::another() const {
    auto state = new_instance(state_->methods, state_->user);
    if (!state) return tl::unexpected(state.error());
    IndexTokenizer t;
    t.state_ = std::move(*state);
    return t;
}

// Defaulted here, where State is complete, because unique_ptr needs the full type to delete it.
IndexTokenizer::IndexTokenizer(IndexTokenizer&&) noexcept = default;
IndexTokenizer& IndexTokenizer::operator=(IndexTokenizer&&) noexcept = default;
IndexTokenizer::~IndexTokenizer() = default;

// After a failure the count covers just the tokens delivered until then, so callers check the
// result before using them.
bool IndexTokenizer::run(std::string_view text, As as, std::vector<std::string>& tokens, size_t& count,
                         std::vector<size_t>* starts) {
    count = 0;
    Collect c{&tokens, &count, starts};
    int flags = as == As::Document ? FTS5_TOKENIZE_DOCUMENT : FTS5_TOKENIZE_QUERY | FTS5_TOKENIZE_PREFIX;
    return state_->methods.xTokenize(state_->instance, &c, flags, text.data(), static_cast<int>(text.size()),
                                     collect_token) == SQLITE_OK;
}

// "Hello World" becomes " hello world ". A failed tokenization gives an empty string and a text
// without tokens a single space; neither contains a needle.
std::string IndexTokenizer::folded(std::string_view text) {
    size_t count = 0;
    std::string out;
    if (!run(text, As::Document, tokens_, count)) return out;
    for (size_t i = 0; i < count; ++i) {
        out += ' ';
        out += tokens_[i];
    }
    out += ' ';
    // The tokens of a secret's or a sealed clip's text are as private as the text.
    for (size_t i = 0; i < count; ++i) std::fill(tokens_[i].begin(), tokens_[i].end(), '\0');
    return out;
}

// Leaving out a trailing space keeps the last token open as a prefix: "Foo-ba" gives " foo ba",
// found in " foo bar " but not in " foo x bar ".
std::optional<std::vector<std::string>> folded_needles(IndexTokenizer& tokenizer, const std::vector<std::string>& terms) {
    std::vector<std::string> needles;
    std::vector<std::string> tokens;
    for (const auto& term : terms) {
        size_t count = 0;
        if (!tokenizer.run(term, IndexTokenizer::As::QueryTerm, tokens, count) || count == 0) return std::nullopt;
        std::string needle;
        for (size_t i = 0; i < count; ++i) needle += ' ' + tokens[i];
        needles.push_back(std::move(needle));
    }
    return needles;
}

// Dropped signs do not split a piece: "ab,cd e" gives "abcd" and "e".
std::vector<std::string> match_terms(std::string_view text) {
    std::vector<std::string> terms;
    for (auto piece : split_white_space(text)) {
        std::string token;
        for (size_t p = 0; p < piece.size();) {
            // next_char moves `p` past the character it reads, which is why the loop has no step
            // of its own.
            char32_t c = next_char(piece, p);
            if (c != U'"' && (is_letter_or_digit(c) || kept_punctuation(c))) append_char(token, c);
        }
        if (!token.empty()) terms.push_back(std::move(token));
    }
    return terms;
}

// A term without tokens is kept as an empty phrase, not dropped, so that `matches` can refuse
// every text because of it.
Result<FtsMatcher> FtsMatcher::create(Db& db, const std::vector<std::string>& terms) {
    auto tokenizer = IndexTokenizer::create(db);
    if (!tokenizer) return tl::unexpected(tokenizer.error());
    FtsMatcher m(std::move(*tokenizer));
    for (const auto& term : terms) {
        std::vector<std::string> tokens;
        size_t count = 0;
        if (!m.tokenizer_.run(term, IndexTokenizer::As::QueryTerm, tokens, count)) {
            return fail("the full-text tokenizer failed");
        }
        tokens.resize(count);
        m.phrases_.push_back(std::move(tokens));
    }
    return m;
}

FtsMatcher::FtsMatcher(FtsMatcher&&) noexcept = default;
FtsMatcher::~FtsMatcher() = default;

// The bound is count_, not the vector's size, since later entries may be stale. With 5 tokens, a
// phrase of two fits at start 3 but not at 4.
bool FtsMatcher::phrase_at(const std::vector<std::string>& phrase, size_t start) const {
    size_t n = phrase.size();
    if (n == 0 || start + n > count_) return false;
    for (size_t i = 0; i < n; ++i) {
        const std::string& token = tokens_[start + i];
        // The last token of a phrase is a prefix; the others are whole tokens.
        if (!(i + 1 == n ? token.starts_with(phrase[i]) : token == phrase[i])) return false;
    }
    return true;
}

// Phrases may overlap, so one token can serve several terms. Without any phrase, every text that
// can be tokenized matches.
bool FtsMatcher::matches(std::string_view text) {
    // An empty phrase is one the index can never find, and all phrases must match.
    for (const auto& phrase : phrases_)
        if (phrase.empty()) return false;
    if (!tokenizer_.run(text, IndexTokenizer::As::Document, tokens_, count_)) return false;
    for (const auto& phrase : phrases_) {
        bool found = false;
        for (size_t start = 0; !found && start < count_; ++start) found = phrase_at(phrase, start);
        if (!found) return false;
    }
    return true;
}

// Unlike in `matches`, one phrase is enough; walking by position first makes the earliest hit win,
// whichever term it belongs to.
std::optional<std::pair<size_t, size_t>> FtsMatcher::first_hit(std::string_view text, size_t before) {
    if (!tokenizer_.run(text, IndexTokenizer::As::Document, tokens_, count_, &starts_)) return std::nullopt;
    for (size_t at = 0; at < count_; ++at) {
        for (const auto& phrase : phrases_) {
            // The lead stops at the first token: with `before` 8, a hit at token 20 gives the
            // start of token 12, and one at token 3 that of token 0.
            if (phrase_at(phrase, at)) return std::pair(starts_[at - std::min(at, before)], starts_[at]);
        }
    }
    return std::nullopt;
}

}  // namespace fen
