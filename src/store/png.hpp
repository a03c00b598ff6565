#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "base/picture.hpp"

namespace fen {

// Pictures whose RGBA pixels would take more than this are refused when decoding, so a
// small hostile file cannot make us allocate gigabytes.
constexpr uint64_t kMaxDecodedPngBytes = 256ull * 1024 * 1024;

// The picture as an 8-bit RGBA PNG, tuned for speed over size: pictures are encoded on the
// watcher's thread while the store lock is held.
Result<std::vector<uint8_t>> encode_png(const Picture& picture);

// Any PNG (every colour type and bit depth, with tRNS transparency applied) as 8-bit RGBA.
// The error text is libspng's own, or ours for a picture too large to decode.
Result<Picture> decode_png(std::span<const uint8_t> bytes);

}  // namespace fen
