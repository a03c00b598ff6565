#pragma once
#include <cstdint>
#include <utility>

#include "base/picture.hpp"

namespace fen {

// Thumbnails are at most this many pixels on their longer side.
constexpr uint32_t kThumbnailSide = 360;

// Width and height of the thumbnail of a width × height picture: scaled by
// min(1, 360 / longer side) in single precision, truncated, at least 1 each.
std::pair<uint32_t, uint32_t> thumbnail_size(uint32_t width, uint32_t height);

// The picture scaled to width × height by area averaging: each target pixel is the mean of
// the source pixels under it, partly covered ones weighted by the covered fraction, each
// channel on its own, rounded to nearest. A malformed source or an empty target gives an
// empty picture.
Picture scale_area_average(const Picture& source, uint32_t width, uint32_t height);

}  // namespace fen
