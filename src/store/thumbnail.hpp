#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "base/picture.hpp"

namespace fen {

// Thumbnails are at most this many pixels on their longer side.
constexpr uint32_t kThumbnailSide = 360;

// Width and height of the thumbnail of a width × height picture: scaled by
// min(1, 360 / longer side) in single precision, truncated, at least 1 each.
std::pair<uint32_t, uint32_t> thumbnail_size(uint32_t width, uint32_t height);

// Width and height of a width × height picture scaled down to fit `max_side` on its longer
// side, truncated, at least 1 each; as it is when it fits (or max_side is 0).
std::pair<uint32_t, uint32_t> fitted_size(uint32_t width, uint32_t height, uint32_t max_side);

// The picture scaled to width × height by area averaging: each target pixel is the mean of
// the source pixels under it, partly covered ones weighted by the covered fraction, each
// channel on its own, rounded to nearest. A malformed source or an empty target gives an
// empty picture.
Picture scale_area_average(const Picture& source, uint32_t width, uint32_t height);

// The same scaling for a picture that arrives a row at a time, top to bottom, holding only the
// target and the sums of the target rows under way: for a picture too large to hold whole.
class RowScaler {
public:
    // Both sizes at least 1 on each side.
    RowScaler(uint32_t source_width, uint32_t source_height, uint32_t width, uint32_t height);
    // The next source row: source_width RGBA pixels.
    void add_row(const uint8_t* rgba);
    // The scaled picture, once every source row was added.
    Picture finish();

    struct Span {
        uint32_t first = 0;             // first source pixel under the target pixel
        std::vector<uint64_t> weights;  // covered amount of source pixels first, first+1, ...
    };

private:
    uint32_t source_width_, source_height_;
    std::vector<Span> columns_, rows_;
    Picture out_;
    uint32_t next_source_ = 0;  // rows added so far
    uint32_t next_target_ = 0;  // target rows written so far
    std::vector<uint64_t> across_;             // the current source row's sums under each target column
    std::vector<std::vector<uint64_t>> open_;  // sums of target rows next_target_, next_target_ + 1, ...
};

}  // namespace fen
