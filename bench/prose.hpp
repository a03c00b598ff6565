// Prose-like clip texts for the benchmarks: words of a made-up vocabulary drawn with Zipf's law,
// so that the full-text index holds few common words and many rare ones, as with real texts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace fen::bench {

constexpr int kVocabulary = 20'000;

inline uint32_t next(uint32_t& seed) { return (seed = seed * 1664525u + 1013904223u) >> 8; }

// Word number i of the vocabulary: distinct syllable strings, short ones first.
inline std::string vocabulary_word(int i) {
    static const char* syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "qua", "bel", "dor",
                                      "fen", "gri", "hol", "jun", "pex", "wor", "zel", "hel", "tran", "sky", "mar"};
    std::string w;
    int n = i + 1;
    while (n > 0) {
        w += syllables[(n - 1) % 22];
        n = (n - 1) / 22;
    }
    return w;
}

// Words drawn with Zipf's law over the vocabulary (rank r with weight 1/r), as in prose.
inline int zipf_rank(uint32_t& seed) {
    static const std::vector<double> cumulative = [] {
        std::vector<double> c(kVocabulary);
        double sum = 0;
        for (int r = 0; r < kVocabulary; ++r) c[r] = (sum += 1.0 / (r + 1));
        for (double& v : c) v /= sum;
        return c;
    }();
    double u = next(seed) / 16777216.0;
    return static_cast<int>(std::lower_bound(cumulative.begin(), cumulative.end(), u) - cumulative.begin());
}

// Six to thirty words with a line break now and then.
inline std::string clip_text(uint32_t& seed) {
    std::string text;
    int words = 6 + static_cast<int>(next(seed) % 25);
    for (int i = 0; i < words; ++i) {
        if (i) text += (i % 11 == 0) ? '\n' : ' ';
        text += vocabulary_word(zipf_rank(seed));
    }
    return text;
}

}  // namespace fen::bench
