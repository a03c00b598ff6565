#include "store/thumbnail.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fen {
namespace {

// How the source pixels of one axis fall into one target pixel. Measured in units of
// 1/target_len of a source pixel, source pixel i spans [i*target_len, (i+1)*target_len) and
// target pixel x spans [x*source_len, (x+1)*source_len), so every covered fraction is a
// whole number and the weights of one target pixel add up to exactly source_len.
using Span = RowScaler::Span;

std::vector<Span> spans_for(uint32_t source_len, uint32_t target_len) {
    std::vector<Span> spans(target_len);
    for (uint32_t x = 0; x < target_len; ++x) {
        uint64_t begin = uint64_t{x} * source_len;
        uint64_t end = begin + source_len;
        uint64_t first = begin / target_len;
        uint64_t last = (end - 1) / target_len;  // inclusive
        Span& span = spans[x];
        span.first = static_cast<uint32_t>(first);
        span.weights.reserve(last - first + 1);
        for (uint64_t i = first; i <= last; ++i) {
            uint64_t lo = std::max(begin, i * target_len);
            uint64_t hi = std::min(end, (i + 1) * target_len);
            span.weights.push_back(hi - lo);
        }
    }
    return spans;
}

// The sums below are exact integers; the rounded quotient (sum + half) / total comes out the
// same in double precision while the sum stays below 2^53 and the total below 2^32: a quotient
// that is not a whole number lies at least 1/total from one, farther than rounding can move it.
uint8_t rounded_mean(uint64_t sum_plus_half, uint64_t total) {
    return static_cast<uint8_t>(static_cast<double>(sum_plus_half) / static_cast<double>(total));
}

Picture blank(uint32_t width, uint32_t height) {
    Picture out;
    out.width = width;
    out.height = height;
    out.rgba.resize(uint64_t{width} * height * 4);
    return out;
}

#if defined(__SSE2__)
// The same sums for the sizes of thumbnails, a pixel's four channels at a time. A source row's
// horizontal sums fit 32 bits (at most 255 × source width) and each column weight 16 bits (at
// most the target width), so two source pixels go through one multiply-add; each source row is
// summed once even where two target rows share it.
Picture thumbnail_sized(const Picture& source, uint32_t width, uint32_t height, const std::vector<Span>& columns,
                        const std::vector<Span>& rows) {
    // Pairs of source pixels (byte offsets in the row) with their weights, two to a 32-bit
    // word; an odd one out is paired with itself at weight zero.
    struct Tap {
        uint32_t first, second;
        int32_t weights;
    };
    std::vector<Tap> taps;
    std::vector<uint32_t> taps_of(size_t{width} + 1);
    for (uint32_t x = 0; x < width; ++x) {
        taps_of[x] = static_cast<uint32_t>(taps.size());
        const Span& col = columns[x];
        for (size_t j = 0; j < col.weights.size(); j += 2) {
            const uint32_t at = (col.first + static_cast<uint32_t>(j)) * 4;
            const bool pair = j + 1 < col.weights.size();
            const uint32_t w0 = static_cast<uint32_t>(col.weights[j]);
            const uint32_t w1 = pair ? static_cast<uint32_t>(col.weights[j + 1]) : 0;
            taps.push_back({at, pair ? at + 4 : at, static_cast<int32_t>(w0 | w1 << 16)});
        }
    }
    taps_of[width] = static_cast<uint32_t>(taps.size());

    Picture out = blank(width, height);
    const size_t channels = size_t{width} * 4;
    std::vector<uint32_t> across(channels);
    uint32_t across_row = UINT32_MAX;
    std::vector<uint64_t> acc(channels);
    const uint64_t total = uint64_t{source.width} * source.height;
    const uint64_t half = total / 2;
    const __m128i zero = _mm_setzero_si128();
    const auto pixel = [&](const uint8_t* p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), zero);
    };

    for (uint32_t y = 0; y < height; ++y) {
        std::fill(acc.begin(), acc.end(), 0);
        const Span& row_span = rows[y];
        for (size_t k = 0; k < row_span.weights.size(); ++k) {
            const uint32_t r = row_span.first + static_cast<uint32_t>(k);
            if (r != across_row) {
                const uint8_t* src = source.rgba.data() + size_t{r} * source.width * 4;
                for (uint32_t x = 0; x < width; ++x) {
                    __m128i sum = zero;
                    for (uint32_t t = taps_of[x]; t < taps_of[x + 1]; ++t) {
                        const Tap& tap = taps[t];
                        // r0 r1 g0 g1 b0 b1 a0 a1, times w0 w1 w0 w1 ...: one 32-bit sum a channel.
                        const __m128i both = _mm_unpacklo_epi16(pixel(src + tap.first), pixel(src + tap.second));
                        sum = _mm_add_epi32(sum, _mm_madd_epi16(both, _mm_set1_epi32(tap.weights)));
                    }
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(across.data() + size_t{x} * 4), sum);
                }
                across_row = r;
            }
            const uint64_t wy = row_span.weights[k];
            for (size_t c = 0; c < channels; ++c) acc[c] += wy * across[c];
        }
        uint8_t* dst = out.rgba.data() + size_t{y} * channels;
        for (size_t c = 0; c < channels; ++c) dst[c] = rounded_mean(acc[c] + half, total);
    }
    return out;
}
#endif

}  // namespace

std::pair<uint32_t, uint32_t> thumbnail_size(uint32_t width, uint32_t height) {
    // Single precision on purpose: the sizes must come out the same as the reference
    // computation, including its rounding of 360/longer side.
    float longer = static_cast<float>(std::max(width, height));
    float s = std::min(1.0f, static_cast<float>(kThumbnailSide) / longer);
    float tw = static_cast<float>(width) * s;
    float th = static_cast<float>(height) * s;
    return {std::max<uint32_t>(1, static_cast<uint32_t>(tw)), std::max<uint32_t>(1, static_cast<uint32_t>(th))};
}

std::pair<uint32_t, uint32_t> fitted_size(uint32_t width, uint32_t height, uint32_t max_side) {
    if (max_side == 0 || (width <= max_side && height <= max_side)) return {width, height};
    const double scale = static_cast<double>(max_side) / std::max(width, height);
    return {std::max<uint32_t>(1, static_cast<uint32_t>(width * scale)),
            std::max<uint32_t>(1, static_cast<uint32_t>(height * scale))};
}

Picture scale_area_average(const Picture& source, uint32_t width, uint32_t height) {
    if (source.width == 0 || source.height == 0 || width == 0 || height == 0 ||
        source.rgba.size() != uint64_t{source.width} * source.height * 4)
        return {};

    const std::vector<Span> columns = spans_for(source.width, width);
    const std::vector<Span> rows = spans_for(source.height, height);
#if defined(__SSE2__)
    // Weights within 16 bits, a row's sums within 32, the whole total within 32 (so the sums
    // stay below 2^53 for rounded_mean).
    if (width < 32768 && uint64_t{source.width} * 255 < (uint64_t{1} << 32) &&
        uint64_t{source.width} * source.height < (uint64_t{1} << 32))
        return thumbnail_sized(source, width, height, columns, rows);
#endif
    RowScaler scaler(source.width, source.height, width, height);
    for (uint32_t y = 0; y < source.height; ++y) scaler.add_row(source.rgba.data() + size_t{y} * source.width * 4);
    return scaler.finish();
}

RowScaler::RowScaler(uint32_t source_width, uint32_t source_height, uint32_t width, uint32_t height)
    : source_width_(source_width),
      source_height_(source_height),
      columns_(spans_for(source_width, width)),
      rows_(spans_for(source_height, height)),
      out_(blank(width, height)),
      across_(size_t{width} * 4) {}

void RowScaler::add_row(const uint8_t* src) {
    if (next_source_ >= source_height_) return;
    const uint32_t row = next_source_++;
    const uint32_t width = out_.width;
    // Separable: the horizontal sums of this source row under each target column, then added
    // to every target row that covers it, weighted by how much of the row it covers.
    // Each sum is at most 255 × source width × source height, far inside 64 bits.
    for (uint32_t x = 0; x < width; ++x) {
        const Span& col = columns_[x];
        const uint8_t* p = src + size_t{col.first} * 4;
        uint64_t r = 0, g = 0, b = 0, a = 0;
        for (uint64_t wx : col.weights) {
            r += wx * p[0];
            g += wx * p[1];
            b += wx * p[2];
            a += wx * p[3];
            p += 4;
        }
        uint64_t* dst = across_.data() + size_t{x} * 4;
        dst[0] = r, dst[1] = g, dst[2] = b, dst[3] = a;
    }
    for (uint32_t y = next_target_; y < out_.height && rows_[y].first <= row; ++y) {
        const Span& span = rows_[y];
        if (row - span.first >= span.weights.size()) continue;
        const size_t open = y - next_target_;
        if (open >= open_.size()) open_.emplace_back(across_.size(), 0);
        const uint64_t wy = span.weights[row - span.first];
        std::vector<uint64_t>& acc = open_[open];
        for (size_t c = 0; c < acc.size(); ++c) acc[c] += wy * across_[c];
    }
    // Target rows whose last source row this was are done.
    const uint64_t total = uint64_t{source_width_} * source_height_;
    const uint64_t half = total / 2;
    while (next_target_ < out_.height && !open_.empty() &&
           rows_[next_target_].first + rows_[next_target_].weights.size() - 1 == row) {
        uint8_t* dst = out_.rgba.data() + size_t{next_target_} * width * 4;
        const std::vector<uint64_t>& acc = open_.front();
        for (size_t c = 0; c < acc.size(); ++c) dst[c] = static_cast<uint8_t>((acc[c] + half) / total);
        open_.erase(open_.begin());
        ++next_target_;
    }
}

Picture RowScaler::finish() {
    if (next_target_ != out_.height) return {};
    return std::move(out_);
}

}  // namespace fen
