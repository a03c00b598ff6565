#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "base/picture.hpp"

namespace fen {

// The size of BITMAPV5HEADER: clipboard bitmap data shorter than this holds no picture.
constexpr size_t kDibV5HeaderBytes = 124;
// Bitmaps whose RGBA pixels would take more than this are refused.
constexpr uint64_t kMaxDecodedDibBytes = 256ull * 1024 * 1024;

// Clipboard bitmap data (CF_DIBV5: header, masks, colour table, pixels) as 8-bit RGBA, or
// nothing for anything it cannot read: 24-bit and 32-bit uncompressed or bit-field bitmaps
// in either row order. A 32-bit bitmap whose header declares the alpha mask 0xFF000000
// keeps its fourth byte as alpha; other 32-bit and all 24-bit bitmaps are opaque.
std::optional<Picture> decode_dib(std::span<const uint8_t> bytes);

// A BMP file ("BM" file header, then the bitmap) read by the same rules, with any of the
// 40, 52, 56, 108 or 124-byte info headers.
std::optional<Picture> decode_bmp(std::span<const uint8_t> bytes);

}  // namespace fen
