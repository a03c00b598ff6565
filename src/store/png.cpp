#include "store/png.hpp"

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include <libdeflate.h>
#include <spng.h>

#include "base/pixel_buffer.hpp"
#include "store/png_truecolour.hpp"
#include "store/thumbnail.hpp"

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

struct EncodeSink {
    std::vector<uint8_t> out;
    const std::atomic<bool>* stop = nullptr;
};

// libspng hands over the file piece by piece; a nonzero answer makes it give up.
int append_to_sink(spng_ctx*, void* user, void* src, size_t length) {
    auto* sink = static_cast<EncodeSink*>(user);
    if (sink->stop && sink->stop->load(std::memory_order_relaxed)) return SPNG_IO_ERROR;
    auto* bytes = static_cast<const uint8_t*>(src);
    sink->out.insert(sink->out.end(), bytes, bytes + length);
    return 0;
}

constexpr std::array<uint8_t, 8> kSignature = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};

uint32_t read_be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Chunks that decide the pixels. Everything else is metadata a decoder to RGBA ignores (or
// applies only on request, like gamma), or belongs to an animation we do not keep.
bool makes_pixels(const uint8_t* type) {
    for (const char* kept : {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"})
        if (std::memcmp(type, kept, 4) == 0) return true;
    return false;
}

}  // namespace

Result<std::vector<uint8_t>> encode_png(const Picture& picture, const std::atomic<bool>* stop) {
    if (picture.width == 0 || picture.height == 0)
        return fail("The picture is empty");
    if (picture.rgba.size() != uint64_t{picture.width} * picture.height * 4)
        return fail("The picture data does not match its size");

    CtxPtr ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return fail("Out of memory");

    EncodeSink sink;
    sink.stop = stop;
    // Flat screenshots compress to a few percent; reserving a little avoids most regrowth.
    sink.out.reserve(picture.rgba.size() / 8 + 1024);

    spng_ihdr ihdr{};
    ihdr.width = picture.width;
    ihdr.height = picture.height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;

    if (int rc = spng_set_png_stream(ctx.get(), append_to_sink, &sink)) return spng_fail(rc);
    if (int rc = spng_set_ihdr(ctx.get(), &ihdr)) return spng_fail(rc);
    if (int rc = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel)) return spng_fail(rc);
    if (int rc = spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, kFilterChoice)) return spng_fail(rc);
    if (int rc = spng_encode_image(ctx.get(), picture.rgba.data(), picture.rgba.size(), SPNG_FMT_PNG,
                                   SPNG_ENCODE_FINALIZE))
        return spng_fail(rc);
    return std::move(sink.out);
}

namespace {

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

void put_be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// A chunk's length and type go before its `length` bytes of data at `at`, its checksum after.
void close_chunk(uint8_t* at, const char* type, uint32_t length) {
    put_be32(at - 8, length);
    std::memcpy(at - 4, type, 4);
    put_be32(at + length, libdeflate_crc32(0, at - 4, size_t{length} + 4));
}

}  // namespace

Result<std::vector<uint8_t>> encode_small_png(const Picture& picture) {
    if (picture.width == 0 || picture.height == 0)
        return fail("The picture is empty");
    if (picture.rgba.size() != uint64_t{picture.width} * picture.height * 4)
        return fail("The picture data does not match its size");
    if (picture.width > 0x7FFFFFFF || picture.height > 0x7FFFFFFF) return fail("The picture is too large");

    // Each row as the difference from the row above (the first from nothing), after its filter type.
    const size_t len = size_t{picture.width} * 4;
    std::vector<uint8_t> rows((len + 1) * picture.height);
    for (uint32_t y = 0; y < picture.height; ++y) {
        uint8_t* out = rows.data() + y * (len + 1);
        const uint8_t* row = picture.rgba.data() + y * len;
        out[0] = 2;
        if (y == 0) {
            std::memcpy(out + 1, row, len);
        } else {
            const uint8_t* above = row - len;
            for (size_t i = 0; i < len; ++i) out[1 + i] = static_cast<uint8_t>(row[i] - above[i]);
        }
    }

    std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(1));
    if (!compressor) return fail("Out of memory");
    const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), rows.size());
    // Signature, IHDR (8 + 13 + 4), the IDAT's length and type, its data, its checksum, IEND.
    constexpr size_t kIdatAt = 8 + 25 + 8;
    std::vector<uint8_t> png(kIdatAt + bound + 4 + 12);
    std::copy(kSignature.begin(), kSignature.end(), png.begin());
    uint8_t* ihdr = png.data() + 16;
    put_be32(ihdr, picture.width);
    put_be32(ihdr + 4, picture.height);
    const uint8_t rest[5] = {8, 6, 0, 0, 0};  // 8-bit RGBA, deflate, standard filters, not interlaced
    std::memcpy(ihdr + 8, rest, 5);
    close_chunk(ihdr, "IHDR", 13);
    const size_t packed =
        libdeflate_zlib_compress(compressor.get(), rows.data(), rows.size(), png.data() + kIdatAt, bound);
    if (packed == 0 || packed > 0x7FFFFFFF) return fail("The picture could not be compressed");
    close_chunk(png.data() + kIdatAt, "IDAT", static_cast<uint32_t>(packed));
    uint8_t* iend = png.data() + kIdatAt + packed + 4 + 8;
    close_chunk(iend, "IEND", 0);
    png.resize(kIdatAt + packed + 4 + 12);
    return png;
}

std::optional<std::vector<uint8_t>> pixel_chunks(std::span<const uint8_t> bytes) {
    if (bytes.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin()))
        return std::nullopt;
    std::vector<uint8_t> out(kSignature.begin(), kSignature.end());
    out.reserve(bytes.size());
    size_t at = kSignature.size();
    bool first = true;
    while (true) {
        // Length, type, data, CRC; the length counts the data only.
        if (bytes.size() - at < 12) return std::nullopt;
        const uint8_t* chunk = bytes.data() + at;
        uint32_t length = read_be32(chunk);
        if (length > bytes.size() - at - 12) return std::nullopt;
        const uint8_t* type = chunk + 4;
        if (first != (std::memcmp(type, "IHDR", 4) == 0)) return std::nullopt;
        first = false;
        size_t whole = size_t{length} + 12;
        if (makes_pixels(type)) out.insert(out.end(), chunk, chunk + whole);
        at += whole;
        if (std::memcmp(type, "IEND", 4) == 0) return out;
    }
}

namespace {

// How a checksum mismatch is met: libspng's default (an error for the chunks every decoder
// needs, the chunk dropped for the others), or an error for every chunk, for a file we keep:
// another program reading it must not meet a chunk we dropped.
enum class Checksums { Default, Strict };

struct Decoder {
    CtxPtr ctx;
    spng_ihdr ihdr{};
};

// A decoder set to the file, its header read and checked against our limits.
Result<Decoder> open_decoder(std::span<const uint8_t> bytes, Checksums checksums) {
    Decoder decoder{CtxPtr(spng_ctx_new(0))};
    spng_ctx* ctx = decoder.ctx.get();
    if (!ctx) return fail("Out of memory");
    if (checksums == Checksums::Strict) {
        if (int rc = spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR)) return spng_fail(rc);
    }

    // Ancillary chunks are of no use to us; keep a hostile file from making libspng cache
    // huge text or profile chunks (the pixel data is streamed and not bound by this).
    constexpr size_t kChunkLimit = 64u << 20;
    if (int rc = spng_set_chunk_limits(ctx, kChunkLimit, kChunkLimit)) return spng_fail(rc);
    constexpr uint32_t kMaxSide = kMaxDecodedPngBytes / 4;
    if (int rc = spng_set_image_limits(ctx, kMaxSide, kMaxSide)) return spng_fail(rc);
    if (int rc = spng_set_png_buffer(ctx, bytes.data(), bytes.size())) return spng_fail(rc);

    spng_ihdr& ihdr = decoder.ihdr;
    if (int rc = spng_get_ihdr(ctx, &ihdr)) return spng_fail(rc);
    if (uint64_t{ihdr.width} * ihdr.height * 4 > kMaxDecodedPngBytes)
        return fail("The picture is too large (" + std::to_string(ihdr.width) + "×" +
                    std::to_string(ihdr.height) + ")");
    return decoder;
}

Result<Picture> decode(std::span<const uint8_t> bytes, Checksums checksums) {
    auto decoder = open_decoder(bytes, checksums);
    if (!decoder) return tl::unexpected(decoder.error());
    spng_ctx* ctx = decoder->ctx.get();

    size_t size = 0;
    if (int rc = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size)) return spng_fail(rc);

    Picture picture;
    picture.width = decoder->ihdr.width;
    picture.height = decoder->ihdr.height;
    size_pixel_buffer(picture.rgba, size);
    if (int rc = spng_decode_image(ctx, picture.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
        return spng_fail(rc);
    return picture;
}

}  // namespace

Result<Picture> decode_png(std::span<const uint8_t> bytes, KeepPng keep, Alongside alongside) {
    if (keep == KeepPng::Yes) {
        if (auto kept = pixel_chunks(bytes)) {
            auto picture = decode_truecolour_png(*kept, alongside);
            if (!picture) {
                if (auto decoded = decode(*kept, Checksums::Strict)) picture = std::move(*decoded);
            }
            if (picture) {
                picture->png = std::move(*kept);
                return std::move(*picture);
            }
        }
    }
    if (auto picture = decode_truecolour_png(bytes, alongside)) return std::move(*picture);
    return decode(bytes, Checksums::Default);
}

Result<Picture> decode_png_fitted(std::span<const uint8_t> bytes, uint32_t max_side) {
    auto decoder = open_decoder(bytes, Checksums::Default);
    if (!decoder) return tl::unexpected(decoder.error());
    const uint32_t width = decoder->ihdr.width;
    const uint32_t height = decoder->ihdr.height;
    const bool fits = max_side == 0 || (width <= max_side && height <= max_side);
    if (fits || decoder->ihdr.interlace_method != 0) {
        auto picture = decode_png(bytes);
        if (!picture || fits) return picture;
        const auto [fitted_width, fitted_height] = fitted_size(width, height, max_side);
        return scale_area_average(*picture, fitted_width, fitted_height);
    }

    spng_ctx* ctx = decoder->ctx.get();
    if (int rc = spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE))
        return spng_fail(rc);
    const auto [fitted_width, fitted_height] = fitted_size(width, height, max_side);
    RowScaler scaler(width, height, fitted_width, fitted_height);
    std::vector<uint8_t> row(size_t{width} * 4);
    for (;;) {
        int rc = spng_decode_row(ctx, row.data(), row.size());
        if (rc != 0 && rc != SPNG_EOI) return spng_fail(rc);
        scaler.add_row(row.data());
        if (rc == SPNG_EOI) break;
    }
    return scaler.finish();
}

}  // namespace fen
