#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "store/db.hpp"

namespace fen {

// The search tokens of a text as `match_expression` quotes them: letters, digits and the kept
// punctuation of each white-space separated piece; empty pieces dropped.
std::vector<std::string> match_terms(std::string_view text);

// The index's own tokenizer (unicode61 with remove_diacritics 2), found through a connection.
// An instance serves one thread at a time; `another` makes one for another thread, valid while
// the connection is open.
class IndexTokenizer {
public:
    static Result<IndexTokenizer> create(Db& db);
    Result<IndexTokenizer> another() const;
    IndexTokenizer(IndexTokenizer&&) noexcept;
    IndexTokenizer& operator=(IndexTokenizer&&) noexcept;
    ~IndexTokenizer();

    // The tokens of a text, folded as the index folds them, into `tokens` (reused; `count` of
    // them valid). `flags` are FTS5's: a document's text, or a query's term.
    enum class As { Document, QueryTerm };
    bool run(std::string_view text, As as, std::vector<std::string>& tokens, size_t& count,
             std::vector<size_t>* starts = nullptr);

    // The text as the index holds it: every token folded and preceded by a space, and a space
    // after the last. A phrase of whole tokens whose last one is a prefix (how a search term
    // matches) occurs exactly where " a b c" is a substring of it.
    std::string folded(std::string_view text);

    struct State;

private:
    IndexTokenizer() = default;
    std::unique_ptr<State> state_;
    std::vector<std::string> tokens_;
};

// The substrings of folded texts that the search terms ask for (IndexTokenizer::folded), all
// of them required; none when a term holds no token, since such a term matches nothing.
std::optional<std::vector<std::string>> folded_needles(IndexTokenizer& tokenizer, const std::vector<std::string>& terms);

// Tells whether a clip's text matches the full-text expression of some search terms, the way
// the index answers the expression's MATCH: the text and each term are split into tokens by
// the index's own tokenizer (taken from the connection), each term is a phrase whose last
// token is a prefix, and every phrase must occur. A term that gives no token matches nothing.
class FtsMatcher {
public:
    static Result<FtsMatcher> create(Db& db, const std::vector<std::string>& terms);
    FtsMatcher(FtsMatcher&&) noexcept;
    FtsMatcher& operator=(FtsMatcher&&) = delete;
    ~FtsMatcher();

    bool matches(std::string_view text);
    // Where the first token that starts a match of any term lies in the text (its first byte),
    // and where the token `before` tokens ahead of it starts; none without a match.
    std::optional<std::pair<size_t, size_t>> first_hit(std::string_view text, size_t before);

private:
    bool phrase_at(const std::vector<std::string>& phrase, size_t start) const;
    explicit FtsMatcher(IndexTokenizer tokenizer) : tokenizer_(std::move(tokenizer)) {}
    IndexTokenizer tokenizer_;
    std::vector<std::vector<std::string>> phrases_;
    std::vector<std::string> tokens_;  // of the last text, reused
    std::vector<size_t> starts_;
    size_t count_ = 0;
};

}  // namespace fen
