#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "base/picture.hpp"

namespace fen {

// Pictures whose RGBA pixels would take more than this are refused when decoding, so a
// small hostile file cannot make us allocate gigabytes.
constexpr uint64_t kMaxDecodedPngBytes = 256ull * 1024 * 1024;

// The picture as an 8-bit RGBA PNG, tuned for speed over size: pictures are encoded on the
// watcher's thread while the store lock is held. Setting `stop` (from another thread) ends a
// running encoding early with an error.
Result<std::vector<uint8_t>> encode_png(const Picture& picture, const std::atomic<bool>* stop = nullptr);

// The same in one piece with libdeflate at its fastest level, every row filtered "up": about
// three times as fast for a thumbnail, which a capture waits for, and about as small. The whole
// file and its filtered rows are in memory at once, so it is meant for small pictures.
Result<std::vector<uint8_t>> encode_small_png(const Picture& picture);

enum class KeepPng { No, Yes };
// What is worked out alongside the decoding, where the fast decoder takes the file (left out
// otherwise): the picture's `digest`, and its `thumbnail` pixels, made while the digest's
// thread catches up with the last rows.
enum class Alongside { Nothing, Digest, DigestAndThumbnail };

// Any PNG (every colour type and bit depth, with tRNS transparency applied) as 8-bit RGBA.
// With KeepPng::Yes the picture's `png` holds the file cut to the chunks that make its pixels
// (see pixel_chunks) and the pixels are decoded from exactly those bytes, every checksum
// checked; a file that cannot be cut, or whose cut fails a checksum, is decoded as usual
// without keeping it. The error text is libspng's own, or ours for a
// picture too large to decode.
Result<Picture> decode_png(std::span<const uint8_t> bytes, KeepPng keep = KeepPng::No,
                           Alongside alongside = Alongside::Nothing);

// The picture scaled down by area averaging to fit `max_side` on its longer side (as it is when
// it fits already), decoded a row at a time so that a very large picture is never held whole;
// an interlaced file, whose rows come in seven passes, is decoded whole first. The same errors
// as decode_png, the size limit included.
Result<Picture> decode_png_fitted(std::span<const uint8_t> bytes, uint32_t max_side);

// The PNG with only the chunks that make its pixels (IHDR, PLTE, tRNS, IDAT, IEND, in their
// order): no text, time, colour-space or other metadata, and nothing after IEND, so never
// longer than the file. Nothing when the file is not a PNG signature followed by a sequence
// of whole chunks from IHDR to IEND. Checksums are left to the decoder.
std::optional<std::vector<uint8_t>> pixel_chunks(std::span<const uint8_t> bytes);

}  // namespace fen
