#include "classify/pattern.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/text.hpp"

namespace fen {
namespace {

// The JIT starts on a small stack and grows it on demand up to this size. A 20000-byte text
// that repeats one group thousands of times needs far more than the 32 KiB of machine stack
// PCRE2 uses by default, and the interpreter it would otherwise fall back to is a hundred times
// slower on such a text.
constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMax = 4 * 1024 * 1024;

std::string error_message(int code) {
    PCRE2_UCHAR buffer[256];
    int n = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (n < 0) return "Unknown regular-expression error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

struct FreeMatchData {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

struct FreeJitStack {
    void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};

// A JIT stack may be used by one match at a time, so every thread has its own. Without one
// (allocation failed) PCRE2 uses its small machine-stack default.
pcre2_jit_stack* thread_jit_stack(void*) {
    thread_local std::unique_ptr<pcre2_jit_stack, FreeJitStack> stack(
        pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
    return stack.get();
}

}  // namespace

Utf8Subject::Utf8Subject(std::string_view bytes) {
    if (is_valid_utf8(bytes)) {
        text_ = bytes;
    } else {
        repaired_ = make_valid_utf8(bytes);
        text_ = repaired_;
    }
}

Result<Pattern> Pattern::compile(std::string_view source, uint32_t match_limit) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                      PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY, &error, &offset, nullptr);
    if (code == nullptr) {
        return fail(error_message(error) + " at offset " + std::to_string(offset));
    }
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    if (context == nullptr) {
        pcre2_code_free(code);
        return fail("Out of memory for a regular expression");
    }
    Pattern pattern(code, context);
    if (match_limit != kDefaultMatchLimit) pcre2_set_match_limit(context, match_limit);
    // Without JIT support (or with it refused at run time) the interpreter gives the same
    // answers, only slower, so a JIT failure is not an error.
    if (pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0) {
        pcre2_jit_stack_assign(context, thread_jit_stack, nullptr);
    }
    return pattern;
}

Pattern Pattern::fixed(std::string_view source, uint32_t match_limit) {
    auto pattern = compile(source, match_limit);
    if (!pattern) {
        std::fprintf(stderr, "fennimar: bad built-in pattern %.*s: %s\n",
                     static_cast<int>(source.size()), source.data(), pattern.error().text.c_str());
        std::abort();
    }
    return std::move(*pattern);
}

bool Pattern::matches(const Utf8Subject& subject) const {
    // Only whether there is a match matters, so one pair of offsets is enough.
    std::unique_ptr<pcre2_match_data, FreeMatchData> data(pcre2_match_data_create(1, nullptr));
    if (!data) return false;
    std::string_view text = subject.text();
    auto run = [&](uint32_t options) {
        return pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                           options | PCRE2_NO_UTF_CHECK, data.get(), context_.get());
    };
    int rc = run(0);
    // Even the grown JIT stack has an end; the interpreter keeps its backtracking on the heap
    // and can finish what the JIT gave up on.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) rc = run(PCRE2_NO_JIT);
    return rc >= 0;
}

}  // namespace fen
