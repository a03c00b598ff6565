#include "store/thumbnail.hpp"

#include <algorithm>
#include <vector>

namespace fen {
namespace {

// How the source pixels of one axis fall into one target pixel. Measured in units of
// 1/target_len of a source pixel, source pixel i spans [i*target_len, (i+1)*target_len) and
// target pixel x spans [x*source_len, (x+1)*source_len), so every covered fraction is a
// whole number and the weights of one target pixel add up to exactly source_len.
struct Span {
    uint32_t first = 0;            // first source pixel under the target pixel
    std::vector<uint64_t> weights;  // covered amount of source pixels first, first+1, ...
};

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

Picture scale_area_average(const Picture& source, uint32_t width, uint32_t height) {
    if (source.width == 0 || source.height == 0 || width == 0 || height == 0 ||
        source.rgba.size() != uint64_t{source.width} * source.height * 4)
        return {};

    const std::vector<Span> columns = spans_for(source.width, width);
    const std::vector<Span> rows = spans_for(source.height, height);

    Picture out;
    out.width = width;
    out.height = height;
    out.rgba.resize(uint64_t{width} * height * 4);

    // Separable: the horizontal sums of each source row under a target row, weighted by
    // how much of that source row the target row covers.
    // Each sum is at most 255 × source width × source height, far inside 64 bits.
    const size_t channels = size_t{width} * 4;
    std::vector<uint64_t> acc(channels);
    const uint64_t total = uint64_t{source.width} * source.height;
    const uint64_t half = total / 2;

    for (uint32_t y = 0; y < height; ++y) {
        std::fill(acc.begin(), acc.end(), 0);
        const Span& row_span = rows[y];
        for (size_t k = 0; k < row_span.weights.size(); ++k) {
            const uint64_t wy = row_span.weights[k];
            const uint8_t* src = source.rgba.data() + (size_t{row_span.first} + k) * source.width * 4;
            for (uint32_t x = 0; x < width; ++x) {
                const Span& col = columns[x];
                const uint8_t* p = src + size_t{col.first} * 4;
                uint64_t r = 0, g = 0, b = 0, a = 0;
                for (uint64_t wx : col.weights) {
                    r += wx * p[0];
                    g += wx * p[1];
                    b += wx * p[2];
                    a += wx * p[3];
                    p += 4;
                }
                uint64_t* dst = acc.data() + size_t{x} * 4;
                dst[0] += wy * r;
                dst[1] += wy * g;
                dst[2] += wy * b;
                dst[3] += wy * a;
            }
        }
        uint8_t* dst = out.rgba.data() + size_t{y} * channels;
        for (size_t c = 0; c < channels; ++c) dst[c] = static_cast<uint8_t>((acc[c] + half) / total);
    }
    return out;
}

}  // namespace fen
