// The search box: any typed text into the full-text expression and the in-memory excerpt.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "store/query.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first byte 0 (when present) splits the typed text from the clip's text.
    auto split = input.find('\0');
    std::string_view typed = input.substr(0, split);
    std::string_view haystack = split == std::string_view::npos ? input : input.substr(split + 1);

    (void)fen::match_expression(typed);
    // The in-memory search lower-cases the typed words and the clip text before matching.
    std::string valid = fen::make_valid_utf8(typed);
    std::vector<std::string> words;
    for (auto word : fen::split_white_space(valid)) words.push_back(fen::to_lower(word));
    (void)fen::search_excerpt(haystack, words);
    std::string valid_haystack = fen::make_valid_utf8(haystack);
    (void)fen::search_excerpt(valid_haystack, words);
    return 0;
}
