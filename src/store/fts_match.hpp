#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "store/db.hpp"

namespace fen {

// The search tokens of a text as `match_expression` quotes them: letters, digits and the kept
// punctuation of each white-space separated piece; empty pieces dropped.
std::vector<std::string> match_terms(std::string_view text);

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

    struct Tokenizer;

private:
    FtsMatcher() = default;
    std::unique_ptr<Tokenizer> tokenizer_;
    std::vector<std::vector<std::string>> phrases_;
    std::vector<std::string> tokens_;  // of the last text, reused
    size_t count_ = 0;
};

}  // namespace fen
