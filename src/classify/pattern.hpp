#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include "base/error.hpp"

namespace fen {

// Text that is certainly well-formed UTF-8, so that every pattern tried on it can skip PCRE2's
// own validity check: the bytes themselves when they are well formed, else a repaired copy in
// which each ill-formed sequence reads as U+FFFD. Build one per text and try all patterns on it.
class Utf8Subject {
public:
    explicit Utf8Subject(std::string_view bytes);
    Utf8Subject(const Utf8Subject&) = delete;
    Utf8Subject& operator=(const Utf8Subject&) = delete;

    std::string_view text() const { return text_; }

private:
    std::string repaired_;
    std::string_view text_;
};

// A compiled regular expression with Unicode semantics: UTF-8 text, Unicode classes for \d, \s,
// \w and \b, Unicode case folding under (?i), and `$` only at the very end of the text. It is
// immutable once compiled, so one instance may serve every thread; each match brings its own
// match data, and the JIT runs on a stack of the calling thread.
class Pattern {
public:
    // PCRE2's own bound on backtracking, for patterns that need no other.
    static constexpr uint32_t kDefaultMatchLimit = 0;

    // Compiles `source` (JIT-compiled where the platform supports it), or gives PCRE2's message.
    // A `match_limit` caps the backtracking steps of one match; a match that reaches it counts
    // as no match, so only give one to patterns that find any match long before it.
    static Result<Pattern> compile(std::string_view source,
                                   uint32_t match_limit = kDefaultMatchLimit);
    // For the program's own constant patterns: one that does not compile is a programming
    // mistake, so this aborts with PCRE2's message instead of returning an error.
    static Pattern fixed(std::string_view source, uint32_t match_limit = kDefaultMatchLimit);

    // Whether the pattern matches anywhere in the text. A match that exceeds the match limit or
    // PCRE2's memory limits counts as no match.
    bool matches(const Utf8Subject& subject) const;

private:
    struct FreeCode {
        void operator()(pcre2_code* code) const { pcre2_code_free(code); }
    };
    struct FreeContext {
        void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
    };
    Pattern(pcre2_code* code, pcre2_match_context* context) : code_(code), context_(context) {}

    std::unique_ptr<pcre2_code, FreeCode> code_;
    std::unique_ptr<pcre2_match_context, FreeContext> context_;
};

}  // namespace fen
