#include "store/png_truecolour.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include "base/pixel_buffer.hpp"
#include "store/png.hpp"
#include "store/row_digest.hpp"
#include "store/thumbnail.hpp"

namespace fen {
namespace {

constexpr uint8_t kSignature[8] = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};

uint32_t read_be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

#if defined(__SSE2__)
// Sub, Average and Paeth depend on the pixel to the left, so they go a pixel at a time; with a
// pixel's channels side by side in one register, that is a few instructions per pixel instead
// of per byte. The rows have a spare byte at their end, so a 3-byte pixel may be read as 4.
template <size_t Bpp>
__m128i load_pixel(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(static_cast<int>(v));
}

template <size_t Bpp>
void store_pixel(uint8_t* p, __m128i v) {
    const uint32_t bits = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
    std::memcpy(p, &bits, Bpp);
}

template <size_t Bpp>
void unfilter_sub(uint8_t* row, size_t len) {
    __m128i a = _mm_setzero_si128();
    for (size_t i = 0; i < len; i += Bpp) {
        a = _mm_add_epi8(load_pixel<Bpp>(row + i), a);
        store_pixel<Bpp>(row + i, a);
    }
}

template <size_t Bpp>
void unfilter_average(uint8_t* row, const uint8_t* prev, size_t len) {
    const __m128i one = _mm_set1_epi8(1);
    __m128i a = _mm_setzero_si128();
    for (size_t i = 0; i < len; i += Bpp) {
        const __m128i b = load_pixel<Bpp>(prev + i);
        // The rounded-up average, less the half it rounded up by: (a + b) >> 1 without overflow.
        const __m128i average = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        a = _mm_add_epi8(load_pixel<Bpp>(row + i), average);
        store_pixel<Bpp>(row + i, a);
    }
}

// The Paeth predictor is whichever of left (a), up (b) and upper-left (c) is nearest to
// p = a + b - c, ties going in that order.
template <size_t Bpp>
void unfilter_paeth(uint8_t* row, const uint8_t* prev, size_t len) {
    const __m128i zero = _mm_setzero_si128();
    const auto abs16 = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    const auto pick = [](__m128i mask, __m128i yes, __m128i no) {
        return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
    };
    // Channels widened to 16 bits, so the differences keep their sign.
    __m128i a = zero, c = zero;
    for (size_t i = 0; i < len; i += Bpp) {
        const __m128i b = _mm_unpacklo_epi8(load_pixel<Bpp>(prev + i), zero);
        const __m128i x = _mm_unpacklo_epi8(load_pixel<Bpp>(row + i), zero);
        __m128i pa = _mm_sub_epi16(b, c);  // |p - a| with p = a + b - c
        __m128i pb = _mm_sub_epi16(a, c);  // |p - b|
        __m128i pc = _mm_add_epi16(pa, pb);  // |p - c|
        pa = abs16(pa);
        pb = abs16(pb);
        pc = abs16(pc);
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        const __m128i nearest = pick(_mm_cmpeq_epi16(smallest, pa), a, pick(_mm_cmpeq_epi16(smallest, pb), b, c));
        // Byte-wise sum: each channel wraps within its low byte, the high bytes stay zero.
        a = _mm_add_epi8(x, nearest);
        store_pixel<Bpp>(row + i, _mm_packus_epi16(a, a));
        c = b;
    }
}
#else
// The predictor of the Paeth filter: whichever of left, up and upper-left is nearest to
// left + up - upper-left, ties going in that order.
inline uint8_t paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

template <size_t Bpp>
void unfilter_sub(uint8_t* row, size_t len) {
    for (size_t i = Bpp; i < len; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - Bpp]);
}

template <size_t Bpp>
void unfilter_average(uint8_t* row, const uint8_t* prev, size_t len) {
    for (size_t i = 0; i < Bpp; ++i) row[i] = static_cast<uint8_t>(row[i] + (prev[i] >> 1));
    for (size_t i = Bpp; i < len; ++i) row[i] = static_cast<uint8_t>(row[i] + ((row[i - Bpp] + prev[i]) >> 1));
}

template <size_t Bpp>
void unfilter_paeth(uint8_t* row, const uint8_t* prev, size_t len) {
    for (size_t i = 0; i < Bpp; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
    for (size_t i = Bpp; i < len; ++i)
        row[i] = static_cast<uint8_t>(row[i] + paeth(row[i - Bpp], prev[i], prev[i - Bpp]));
}
#endif

// Up is byte by byte with no chain between bytes: sixteen at a time where the processor can.
void unfilter_up(uint8_t* row, const uint8_t* prev, size_t len) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= len; i += 16) {
        const __m128i sum = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), sum);
    }
#endif
    for (; i < len; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
}

constexpr uint32_t kOpaque = std::endian::native == std::endian::little ? 0xFF000000u : 0x000000FFu;

// RGB to RGBA with an opaque alpha, a pixel at a time: four bytes read, the fourth replaced.
// `rgb` has a spare byte at its end.
void widen_plain(const uint8_t* rgb, uint8_t* out, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x, rgb += 3, out += 4) {
        uint32_t v;
        std::memcpy(&v, rgb, 4);
        v |= kOpaque;
        std::memcpy(out, &v, 4);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The same sixteen pixels at a time with SSSE3's byte shuffle (nearly every x86-64 processor
// since 2006; checked at run time, as the build does not assume it).
__attribute__((target("ssse3"))) void widen_ssse3(const uint8_t* rgb, uint8_t* out, uint32_t width) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(kOpaque));
    uint32_t x = 0;
    // Each load reads 16 bytes of which 12 are used; the last one must stay inside the row.
    for (; x + 16 <= width && (size_t{x} + 16) * 3 + 4 <= size_t{width} * 3 + 1; x += 16) {
        const uint8_t* in = rgb + size_t{x} * 3;
        __m128i* to = reinterpret_cast<__m128i*>(out + size_t{x} * 4);
        for (int k = 0; k < 4; ++k) {
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12 * k));
            _mm_storeu_si128(to + k, _mm_or_si128(_mm_shuffle_epi8(px, spread), alpha));
        }
    }
    widen_plain(rgb + size_t{x} * 3, out + size_t{x} * 4, width - x);
}

void widen(const uint8_t* rgb, uint8_t* out, uint32_t width) {
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) widen_ssse3(rgb, out, width);
    else widen_plain(rgb, out, width);
}
#else
void widen(const uint8_t* rgb, uint8_t* out, uint32_t width) { widen_plain(rgb, out, width); }
#endif

// Undoes one row's filter in place; `prev` is the row above, already undone (zeros for the
// first row). False for a filter type PNG does not have.
template <size_t Bpp>
bool unfilter(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t len) {
    switch (filter) {
        case 0: return true;
        case 1: unfilter_sub<Bpp>(row, len); return true;
        case 2: unfilter_up(row, prev, len); return true;
        case 3: unfilter_average<Bpp>(row, prev, len); return true;
        case 4: unfilter_paeth<Bpp>(row, prev, len); return true;
        default: return false;
    }
}

// Rows handed to the digest at a time: each hand-over may wake its thread.
constexpr uint32_t kDigestRows = 16;

// Undoes every row's filter and widens the pixels to RGBA. The inflated rows sit at the end of
// the pixel buffer itself, so no second picture-sized buffer is needed: each row is copied out
// and undone beside the row above, then written over the buffer's front. Writing RGBA row y
// never reaches inflated row y + 1: the inflated rows start as far in as the RGBA rows are
// longer than they are. Finished rows go to `digest`, when there is one, as they come.
template <size_t Bpp>
bool unfilter_rows(uint8_t* pixels, size_t rows_at, uint32_t width, uint32_t height, RowDigest* digest) {
    const size_t len = size_t{width} * Bpp;
    // A spare byte at the end of each, for reading a 3-byte pixel as 4.
    std::vector<uint8_t> prev(len + 1), row(len + 1);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = pixels + rows_at + y * (len + 1);
        std::memcpy(row.data(), in + 1, len);
        if (!unfilter<Bpp>(in[0], row.data(), prev.data(), len)) return false;
        uint8_t* out = pixels + size_t{y} * width * 4;
        if constexpr (Bpp == 4) {
            std::memcpy(out, row.data(), len);
        } else {
            widen(row.data(), out, width);
        }
        row.swap(prev);
        if (digest && (y + 1) % kDigestRows == 0) digest->rows_done(y + 1);
    }
    return true;
}

}  // namespace

std::optional<Picture> decode_truecolour_png(std::span<const uint8_t> bytes, Alongside alongside) {
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return std::nullopt;

    // Walk the chunks: IHDR first, then IDAT only, ending with IEND; every checksum checked.
    uint32_t width = 0, height = 0;
    size_t bpp = 0;
    std::vector<std::span<const uint8_t>> idat;
    size_t idat_bytes = 0;
    bool ended = false;
    for (size_t at = 8; !ended;) {
        if (bytes.size() - at < 12) return std::nullopt;
        const uint8_t* chunk = bytes.data() + at;
        const uint32_t length = read_be32(chunk);
        if (length > bytes.size() - at - 12) return std::nullopt;
        const uint8_t* data = chunk + 8;
        if (libdeflate_crc32(0, chunk + 4, size_t{length} + 4) != read_be32(data + length)) return std::nullopt;
        const bool first = at == 8;
        if (std::memcmp(chunk + 4, "IHDR", 4) == 0 && first) {
            if (length != 13) return std::nullopt;
            width = read_be32(data);
            height = read_be32(data + 4);
            const uint8_t depth = data[8], colour = data[9];
            // Compression, filter method and interlacing: only the one non-interlaced kind.
            if (depth != 8 || data[10] != 0 || data[11] != 0 || data[12] != 0) return std::nullopt;
            if (colour == 2) bpp = 3;
            else if (colour == 6) bpp = 4;
            else return std::nullopt;
        } else if (std::memcmp(chunk + 4, "IDAT", 4) == 0 && !first) {
            idat.emplace_back(data, length);
            idat_bytes += length;
        } else if (std::memcmp(chunk + 4, "IEND", 4) == 0 && !first && !idat.empty()) {
            ended = true;
        } else {
            return std::nullopt;
        }
        at += size_t{length} + 12;
    }
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return std::nullopt;
    if (uint64_t{width} * height * 4 > kMaxDecodedPngBytes) return std::nullopt;

    const size_t stride = size_t{width} * bpp + 1;
    const size_t inflated = stride * height;
    const size_t pixels = size_t{width} * height * 4;
    Picture picture;
    picture.width = width;
    picture.height = height;
    size_pixel_buffer(picture.rgba, std::max(pixels, inflated));
    const size_t rows_at = picture.rgba.size() - inflated;

    // The IDAT chunks are pieces of one zlib stream, joined for inflating: in the buffer's
    // front when they fit there (it is free until the rows are undone), else beside it.
    std::span<const uint8_t> stream = idat.front();
    std::vector<uint8_t> joined;
    if (idat.size() > 1) {
        uint8_t* to = picture.rgba.data();
        if (idat_bytes > rows_at) {
            size_pixel_buffer(joined, idat_bytes);
            to = joined.data();
        }
        stream = {to, idat_bytes};
        for (auto piece : idat) to = std::copy(piece.begin(), piece.end(), to);
    }
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> inflater(libdeflate_alloc_decompressor());
    if (!inflater) return std::nullopt;
    size_t used = 0, made = 0;
    if (libdeflate_zlib_decompress_ex(inflater.get(), stream.data(), stream.size(), picture.rgba.data() + rows_at,
                                      inflated, &used, &made) != LIBDEFLATE_SUCCESS ||
        used != stream.size() || made != inflated)
        return std::nullopt;
    // The rows are final from the buffer's front on, which is where the digest reads them.
    std::optional<RowDigest> digest;
    if (alongside != Alongside::Nothing) digest.emplace(picture.rgba.data(), size_t{width} * 4, height);
    RowDigest* rows = digest ? &*digest : nullptr;
    const bool ok = bpp == 3 ? unfilter_rows<3>(picture.rgba.data(), rows_at, width, height, rows)
                             : unfilter_rows<4>(picture.rgba.data(), rows_at, width, height, rows);
    if (!ok) return std::nullopt;
    // Only the vector's length changes; the digest's thread goes on reading the rows in place.
    picture.rgba.resize(pixels);
    if (alongside == Alongside::DigestAndThumbnail) {
        auto [tw, th] = thumbnail_size(width, height);
        picture.thumbnail = std::make_shared<const Picture>(scale_area_average(picture, tw, th));
    }
    if (digest) picture.digest = digest->finish();
    return picture;
}

}  // namespace fen
