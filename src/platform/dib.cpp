/*
 * Turns the bytes of a bitmap into RGBA rows, top row first. Both entry points lead to
 * decode_bitmap: a BMP file loses its file header and brings its own pixel offset, while for
 * clipboard data the offset is worked out from the header, masks and colour table. The header is
 * checked first, then the channel masks are chosen, then the pixel range is held against the data
 * length. Only after that is the picture allocated and filled, so the copying loops do no bounds
 * checks of their own.
 */
#include "platform/dib.hpp"

#include <bit>
#include <cstdint>

namespace fen {
namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;
constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;

constexpr uint32_t kRedMask = 0x00FF0000;
constexpr uint32_t kGreenMask = 0x0000FF00;
constexpr uint32_t kBlueMask = 0x000000FF;
constexpr uint32_t kAlphaMask = 0xFF000000;

// Little-endian whatever the machine's own byte order. Neither this nor u32_at checks the length:
// the caller must know that the bytes are there.
uint16_t u16_at(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t u32_at(std::span<const uint8_t> b, size_t at) {
    return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}

bool known_header_size(uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// One colour channel of a bit-field pixel, brought to 0..255.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    // 64 bits wide like `v` below, because v * 255 can exceed 32 bits when the mask is wide.
    uint64_t max = 0;
    uint8_t missing = 0;  // value when the mask is empty

    Channel(uint32_t m, uint8_t when_missing) : mask(m), missing(when_missing) {
        if (mask) {
            shift = std::countr_zero(mask);
            max = mask >> shift;
        }
    }
    uint8_t operator()(uint32_t pixel) const {
        if (!mask) return missing;
        uint64_t v = (pixel & mask) >> shift;
        if (max == 255) return static_cast<uint8_t>(v);
        // Scales with rounding: the mask 0x7C00 gives shift 10 and max 31, so a stored 16 becomes
        // (16 * 255 + 15) / 31 = 132.
        return static_cast<uint8_t>((v * 255 + max / 2) / max);
    }
};

// Which bits of a 32-bit pixel hold each channel; an alpha mask of 0 makes the picture opaque.
struct Masks {
    uint32_t red = kRedMask, green = kGreenMask, blue = kBlueMask, alpha = 0;
};

// Reads the bitmap that starts with its info header at dib[0]. The pixels start at
// `pixel_offset` (from a BMP file header) or right after the header, masks and colour table.
std::optional<Picture> decode_bitmap(std::span<const uint8_t> dib, std::optional<uint64_t> pixel_offset) {
    // With 40 bytes present, the fixed fields read below, the last at offset 32, are all inside
    // the data.
    if (dib.size() < kInfoHeaderBytes) return std::nullopt;
    const uint32_t header_size = u32_at(dib, 0);
    if (!known_header_size(header_size) || header_size > dib.size()) return std::nullopt;

    const int32_t raw_width = static_cast<int32_t>(u32_at(dib, 4));
    const int32_t raw_height = static_cast<int32_t>(u32_at(dib, 8));
    const uint16_t bit_count = u16_at(dib, 14);
    const uint32_t compression = u32_at(dib, 16);
    const uint32_t colours_used = u32_at(dib, 32);
    if (raw_width <= 0 || raw_height == 0 || raw_height == INT32_MIN) return std::nullopt;
    const uint64_t width = static_cast<uint64_t>(raw_width);
    const bool top_down = raw_height < 0;
    const uint64_t height = top_down ? static_cast<uint64_t>(-int64_t{raw_height}) : static_cast<uint64_t>(raw_height);
    // Compared by division: width × height × 4 can exceed 64 bits for hostile headers.
    if (width > kMaxDecodedDibBytes / 4 / height) return std::nullopt;

    // The earliest place the pixels may start; it moves on when masks follow a plain header.
    uint64_t after_header = header_size;
    Masks masks;
    if (bit_count == 24) {
        if (compression != kBiRgb) return std::nullopt;
    } else if (bit_count == 32) {
        // The colour masks sit at offsets 40, 44 and 48 whether they belong to the header or
        // follow a 40-byte one, and alpha at 52. Only the header size tells which of them are part
        // of the header.
        const bool header_has_rgb = header_size >= 52;
        const bool header_has_alpha = header_size >= 56;
        const uint32_t declared_alpha = header_has_alpha ? u32_at(dib, 52) : 0;
        if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
            if (header_has_rgb) {
                masks = {u32_at(dib, 40), u32_at(dib, 44), u32_at(dib, 48), declared_alpha};
            } else {
                // A plain info header is followed by the three (or four) masks.
                const uint64_t count = compression == kBiAlphaBitfields ? 4 : 3;
                if (dib.size() < after_header + count * 4) return std::nullopt;
                masks = {u32_at(dib, 40), u32_at(dib, 44), u32_at(dib, 48), count == 4 ? u32_at(dib, 52) : 0};
                after_header += count * 4;
            }
            // Three empty colour masks would give a black picture, so the usual layout takes their
            // place; the alpha mask stays as read.
            if (!masks.red && !masks.green && !masks.blue) masks = {kRedMask, kGreenMask, kBlueMask, masks.alpha};
        } else if (compression == kBiRgb) {
            // Uncompressed 32-bit pixels normally leave the fourth byte unused; a header
            // that declares it as alpha turns this into a bit-field bitmap.
            if (declared_alpha == kAlphaMask) {
                masks.alpha = kAlphaMask;
                if (header_has_rgb && (u32_at(dib, 40) || u32_at(dib, 44) || u32_at(dib, 48)))
                    masks = {u32_at(dib, 40), u32_at(dib, 44), u32_at(dib, 48), kAlphaMask};
            }
        } else {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }

    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits make 120 bits, so the stride
    // is (120 + 31) / 32 * 4 = 16 bytes, of which 15 are pixels.
    const uint64_t stride = (width * bit_count + 31) / 32 * 4;
    const uint64_t row_bytes = width * (bit_count / 8);
    // The last row's padding is sometimes left off; the pixels themselves must be there.
    const uint64_t pixel_bytes = stride * (height - 1) + row_bytes;

    uint64_t offset = 0;
    if (pixel_offset) {
        offset = *pixel_offset;
        // Pixels cannot start inside the header or its masks.
        if (offset < after_header) return std::nullopt;
    } else {
        // Colour tables are optional above 8 bits per pixel but still sit before the pixels.
        offset = after_header + uint64_t{colours_used} * 4;
        // Some writers repeat the three masks after a full header; the data length tells.
        if (compression == kBiBitfields && header_size > kInfoHeaderBytes &&
            dib.size() == offset + 12 + stride * height)
            offset += 12;
    }
    // The offset is compared first, since the unsigned subtraction would wrap round to a huge
    // number if it lay past the end.
    if (offset > dib.size() || dib.size() - offset < pixel_bytes) return std::nullopt;

    Picture picture;
    picture.width = static_cast<uint32_t>(width);
    picture.height = static_cast<uint32_t>(height);
    picture.rgba.resize(width * height * 4);

    // With these masks each channel is a whole byte, stored as blue, green, red, alpha, and
    // reordering the bytes is enough. Other masks go through Channel for each pixel.
    const bool standard = masks.red == kRedMask && masks.green == kGreenMask && masks.blue == kBlueMask &&
                          (masks.alpha == kAlphaMask || masks.alpha == 0);
    const Channel red(masks.red, 0), green(masks.green, 0), blue(masks.blue, 0), alpha(masks.alpha, 255);

    for (uint64_t y = 0; y < height; ++y) {
        // Rows are stored bottom row first unless the height was negative: with a height of 3,
        // output row 0 comes from stored row 2.
        const uint64_t source_row = top_down ? y : height - 1 - y;
        const uint8_t* src = dib.data() + offset + source_row * stride;
        uint8_t* dst = picture.rgba.data() + y * width * 4;
        if (bit_count == 24) {
            for (uint64_t x = 0; x < width; ++x, src += 3, dst += 4) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                dst[3] = 255;
            }
        } else if (standard) {
            const bool has_alpha = masks.alpha != 0;
            for (uint64_t x = 0; x < width; ++x, src += 4, dst += 4) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                dst[3] = has_alpha ? src[3] : 255;
            }
        } else {
            for (uint64_t x = 0; x < width; ++x, src += 4, dst += 4) {
                const uint32_t pixel = uint32_t{src[0]} | (uint32_t{src[1]} << 8) | (uint32_t{src[2]} << 16) |
                                       (uint32_t{src[3]} << 24);
                dst[0] = red(pixel);
                dst[1] = green(pixel);
                dst[2] = blue(pixel);
                dst[3] = alpha(pixel);
            }
        }
    }
    return picture;
}

}  // namespace

std::optional<Picture> decode_dib(std::span<const uint8_t> bytes) {
    if (bytes.size() < kDibV5HeaderBytes) return std::nullopt;
    return decode_bitmap(bytes, std::nullopt);
}

std::optional<Picture> decode_bmp(std::span<const uint8_t> bytes) {
    if (bytes.size() < kFileHeaderBytes + kInfoHeaderBytes || bytes[0] != 'B' || bytes[1] != 'M')
        return std::nullopt;
    const uint32_t pixel_offset = u32_at(bytes, 10);
    // The file counts this offset from its own start, decode_bitmap from the info header, so 54
    // becomes 40. A value below 14 would wrap in the subtraction.
    if (pixel_offset < kFileHeaderBytes) return std::nullopt;
    return decode_bitmap(bytes.subspan(kFileHeaderBytes), uint64_t{pixel_offset} - kFileHeaderBytes);
}

}  // namespace fen
