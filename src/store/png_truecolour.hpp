#pragma once
#include <optional>
#include <span>

#include "base/picture.hpp"
#include "store/png.hpp"

namespace fen {

// The PNGs that other programs put on the clipboard, decoded about three times as fast as
// libspng does (its zlib inflate is most of a picture's decoding time): 8-bit truecolour with
// or without alpha, not interlaced, made of the chunks IHDR, IDAT and IEND only, every
// checksum right. Nothing for any other file, or for one larger than kMaxDecodedPngBytes
// would allow; such files go to libspng, which gives the same pixels or its own error.
// The picture's `digest` is worked out on another thread as the rows are made, when asked.
std::optional<Picture> decode_truecolour_png(std::span<const uint8_t> bytes, Alongside alongside = Alongside::Nothing);

}  // namespace fen
