#include "store/png.hpp"

#include <memory>
#include <string>

#include <spng.h>

namespace fen {
namespace {

// Measured on full-HD screenshots (bench_picture): zlib level 1 with the "up" filter on
// every row is the fastest setting and, on screenshots, also gives smaller files than the
// other single filters or the run-length strategy. Adaptive filtering costs two to three
// times as long; higher levels save a few percent for half again the time.
constexpr int kCompressionLevel = 1;
constexpr int kFilterChoice = SPNG_FILTER_CHOICE_UP;

struct CtxFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using CtxPtr = std::unique_ptr<spng_ctx, CtxFree>;

tl::unexpected<Error> spng_fail(int code) {
    return fail(spng_strerror(code));
}

int append_to_vector(spng_ctx*, void* user, void* src, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(user);
    auto* bytes = static_cast<const uint8_t*>(src);
    out->insert(out->end(), bytes, bytes + length);
    return 0;
}

}  // namespace

Result<std::vector<uint8_t>> encode_png(const Picture& picture) {
    if (picture.width == 0 || picture.height == 0)
        return fail("The picture is empty");
    if (picture.rgba.size() != uint64_t{picture.width} * picture.height * 4)
        return fail("The picture data does not match its size");

    CtxPtr ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return fail("Out of memory");

    std::vector<uint8_t> out;
    // Flat screenshots compress to a few percent; reserving a little avoids most regrowth.
    out.reserve(picture.rgba.size() / 8 + 1024);

    spng_ihdr ihdr{};
    ihdr.width = picture.width;
    ihdr.height = picture.height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;

    if (int rc = spng_set_png_stream(ctx.get(), append_to_vector, &out)) return spng_fail(rc);
    if (int rc = spng_set_ihdr(ctx.get(), &ihdr)) return spng_fail(rc);
    if (int rc = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel)) return spng_fail(rc);
    if (int rc = spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, kFilterChoice)) return spng_fail(rc);
    if (int rc = spng_encode_image(ctx.get(), picture.rgba.data(), picture.rgba.size(), SPNG_FMT_PNG,
                                   SPNG_ENCODE_FINALIZE))
        return spng_fail(rc);
    return out;
}

Result<Picture> decode_png(std::span<const uint8_t> bytes) {
    CtxPtr ctx(spng_ctx_new(0));
    if (!ctx) return fail("Out of memory");

    // Ancillary chunks are of no use to us; keep a hostile file from making libspng cache
    // huge text or profile chunks (the pixel data is streamed and not bound by this).
    constexpr size_t kChunkLimit = 64u << 20;
    if (int rc = spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkLimit)) return spng_fail(rc);
    constexpr uint32_t kMaxSide = kMaxDecodedPngBytes / 4;
    if (int rc = spng_set_image_limits(ctx.get(), kMaxSide, kMaxSide)) return spng_fail(rc);
    if (int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) return spng_fail(rc);

    spng_ihdr ihdr{};
    if (int rc = spng_get_ihdr(ctx.get(), &ihdr)) return spng_fail(rc);
    if (uint64_t{ihdr.width} * ihdr.height * 4 > kMaxDecodedPngBytes)
        return fail("The picture is too large (" + std::to_string(ihdr.width) + "×" +
                    std::to_string(ihdr.height) + ")");

    size_t size = 0;
    if (int rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) return spng_fail(rc);

    Picture picture;
    picture.width = ihdr.width;
    picture.height = ihdr.height;
    picture.rgba.resize(size);
    if (int rc = spng_decode_image(ctx.get(), picture.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
        return spng_fail(rc);
    return picture;
}

}  // namespace fen
