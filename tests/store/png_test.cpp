/*
 * Checks PNG encoding and decoding against pixels known beforehand, against libspng used directly,
 * and the decoders against one another. Helpers write a file in a chosen format and then patch its
 * header, chunks, checksums or scanlines, so that it should fail for one intended reason. A
 * patched chunk therefore needs its CRC renewed, unless the wrong CRC is the point of the test.
 * Pixels come from fixed formulas and seeds, so a failure repeats on the next run. The later tests
 * compare the truecolour decoder, with the digest and thumbnail it can make beside the decoding,
 * with the slower separate steps.
 */
#include <gtest/gtest.h>

#include <libdeflate.h>
#include <spng.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "store/png.hpp"
#include "store/png_truecolour.hpp"
#include "store/thumbnail.hpp"
#include "vault/hash.hpp"

namespace fen {
namespace {

// Fills all four channels from the byte index, so lost or swapped channels show: the first pixel
// is 0, 37, 74, 111. Alpha varies as well, which a picture of opaque pixels would not test.
Picture sample_picture(uint32_t w, uint32_t h) {
    Picture p{w, h, std::vector<uint8_t>(size_t{w} * h * 4)};
    for (size_t i = 0; i < p.rgba.size(); ++i) p.rgba[i] = static_cast<uint8_t>((i * 37) ^ (i >> 5));
    return p;
}

// Callers fill this by position, as in {type, depth, {}, key}, so the order of the fields matters
// and a new one belongs at the end with a default. An empty palette or trns means that the chunk
// is not written.
struct PngFormat {
    uint8_t color_type;
    uint8_t bit_depth;
    std::vector<spng_plte_entry> palette;
    std::optional<spng_trns> trns;
    uint8_t interlace = 0;
    // Text, gamma, significant bits and time chunks, as other programs' files carry them.
    bool metadata = false;
    // libspng's SPNG_FILTER_CHOICE flags, or its own choice.
    int filters = -1;
};

// A PNG in any format, written by libspng from pixels already in that format.
std::vector<uint8_t> encode_raw(const PngFormat& format, uint32_t w, uint32_t h, const void* pixels, size_t len) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{w, h, format.bit_depth, format.color_type, 0, 0, format.interlace};
    EXPECT_EQ(spng_set_ihdr(ctx, &ihdr), 0);
    if (format.filters >= 0) EXPECT_EQ(spng_set_option(ctx, SPNG_FILTER_CHOICE, format.filters), 0);
    if (!format.palette.empty()) {
        spng_plte plte{};
        plte.n_entries = static_cast<uint32_t>(format.palette.size());
        // libspng's entries is a fixed array of 256 colours, so the palette must not be longer.
        std::memcpy(plte.entries, format.palette.data(), format.palette.size() * sizeof(spng_plte_entry));
        EXPECT_EQ(spng_set_plte(ctx, &plte), 0);
    }
    if (format.trns) {
        spng_trns trns = *format.trns;
        EXPECT_EQ(spng_set_trns(ctx, &trns), 0);
    }
    if (format.metadata) {
        // libspng keeps the text's pointer until the image is encoded.
        static char keyword[] = "Comment";
        static char words[] = "Made by another program";
        spng_text text{};
        std::memcpy(text.keyword, keyword, sizeof keyword);
        text.type = SPNG_TEXT;
        // sizeof counts the terminating zero, which does not belong to the text in the chunk.
        text.length = sizeof words - 1;
        text.text = words;
        EXPECT_EQ(spng_set_text(ctx, &text, 1), 0);
        EXPECT_EQ(spng_set_gama(ctx, 1.0), 0);
        spng_time time{2026, 12, 14, 9, 5, 0};
        EXPECT_EQ(spng_set_time(ctx, &time), 0);
        // In an indexed picture the significant bits describe the palette's 8-bit colours, not the
        // index depth: with 2-bit indices the value is still 8.
        uint8_t bits = format.color_type == SPNG_COLOR_TYPE_INDEXED ? 8 : format.bit_depth;
        spng_sbit sbit{bits, bits, bits, bits, bits};
        EXPECT_EQ(spng_set_sbit(ctx, &sbit), 0);
    }
    // SPNG_FMT_PNG takes the pixels in the format the header names, without conversion, so len
    // must match width, height, channels and depth. Finalizing writes the IEND chunk.
    EXPECT_EQ(spng_encode_image(ctx, pixels, len, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
    size_t size = 0;
    int error = 0;
    auto* buf = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
    std::vector<uint8_t> out(buf, buf + size);
    // spng_get_png_buffer hands the buffer over to the caller, so it is freed here on its own;
    // freeing the context does not cover it.
    free(buf);
    spng_ctx_free(ctx);
    return out;
}

// The CRC-32 of PNG chunks, bit by bit: it starts from all ones and is inverted at the end. `0u -
// (crc & 1)` is all ones when the low bit is set and zero otherwise, so the polynomial is applied
// without a branch.
uint32_t crc32_of(const uint8_t* data, size_t len) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < len; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// PNG stores integers with the highest byte first: 8193 becomes 00 00 20 01. Each assignment keeps
// the low byte of the shifted value.
void put_be32(uint8_t* at, uint32_t v) {
    at[0] = v >> 24;
    at[1] = v >> 16;
    at[2] = v >> 8;
    at[3] = v;
}

// A valid PNG whose header claims another size: what a decompression bomb looks like.
std::vector<uint8_t> with_claimed_size(std::vector<uint8_t> png, uint32_t w, uint32_t h) {
    // Signature (8), IHDR length and type (8), then width and height.
    put_be32(&png[16], w);
    put_be32(&png[20], h);
    // The CRC covers the chunk type and the 13 header bytes, 17 in all from offset 12, and sits at
    // 29. Without renewing it, a decoder could refuse the file for its checksum and the size check
    // would go untested.
    put_be32(&png[29], crc32_of(&png[12], 17));
    return png;
}

using Encoder = Result<std::vector<uint8_t>> (*)(const Picture&);
// Puts both encoders behind one pointer type, so that the tests below hold them to the same rules;
// the name goes into the failure messages.
const std::pair<const char*, Encoder> kEncoders[] = {
    {"encode_png", [](const Picture& p) { return encode_png(p); }},
    {"encode_small_png", encode_small_png},
};

// What libspng alone makes of a file: other programs read the stored files too.
std::optional<std::vector<uint8_t>> spng_rgba(const std::vector<uint8_t>& png) {
    spng_ctx* ctx = spng_ctx_new(0);
    // libspng by default drops an optional chunk whose checksum is wrong. Here a wrong checksum in
    // any chunk is an error, so a badly written one cannot go unnoticed.
    spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    spng_set_png_buffer(ctx, png.data(), png.size());
    size_t size = 0;
    int rc = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
    std::vector<uint8_t> pixels(size);
    // No SPNG_DECODE_TRNS is passed, so a tRNS chunk would not be applied. That suits the
    // encoders' files, which carry alpha in the pixels.
    if (rc == 0) rc = spng_decode_image(ctx, pixels.data(), size, SPNG_FMT_RGBA8, 0);
    spng_ctx_free(ctx);
    if (rc != 0) return std::nullopt;
    return pixels;
}

TEST(Png, RoundTripKeepsEveryByteIncludingAlpha) {
    for (auto [name, encode] : kEncoders) {
        for (auto [w, h] : {std::pair{1u, 1u}, {7u, 3u}, {64u, 65u}, {360u, 202u}}) {
            Picture picture = sample_picture(w, h);
            auto png = encode(picture);
            ASSERT_TRUE(png) << name << ": " << png.error().text;
            ASSERT_GT(png->size(), 8u);
            EXPECT_EQ(0, std::memcmp(png->data(), "\x89PNG\r\n\x1a\n", 8));
            auto back = decode_png(*png);
            ASSERT_TRUE(back) << name << ": " << back.error().text;
            EXPECT_EQ(*back, picture) << name << " " << w << "x" << h;
            EXPECT_EQ(spng_rgba(*png), picture.rgba) << name << " " << w << "x" << h;
        }
    }
}

TEST(Png, EncodesAsEightBitRgba) {
    for (auto [name, encode] : kEncoders) {
        auto png = encode(sample_picture(3, 2));
        ASSERT_TRUE(png) << name;
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, png->data(), png->size());
        spng_ihdr ihdr{};
        ASSERT_EQ(spng_get_ihdr(ctx, &ihdr), 0) << name;
        spng_ctx_free(ctx);
        EXPECT_EQ(ihdr.bit_depth, 8) << name;
        EXPECT_EQ(ihdr.color_type, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) << name;
    }
}

TEST(Png, EncodingAnEmptyOrMismatchedPictureFails) {
    for (auto [name, encode] : kEncoders) {
        EXPECT_FALSE(encode(Picture{})) << name;
        EXPECT_FALSE(encode(Picture{0, 5, {}})) << name;
        Picture short_data = sample_picture(4, 4);
        // Leaves 63 of the 4 × 4 × 4 = 64 bytes: the sides are valid and only the length disagrees
        // with them.
        short_data.rgba.pop_back();
        EXPECT_FALSE(encode(short_data)) << name;
    }
}

// A thumbnail-sized screenshot-like picture: flat areas, a gradient and some text-like noise.
TEST(Png, TheQuickEncodingOfAThumbnailIsAboutAsSmall) {
    Picture picture{360, 202, std::vector<uint8_t>(size_t{360} * 202 * 4)};
    for (uint32_t y = 0; y < 202; ++y)
        for (uint32_t x = 0; x < 360; ++x) {
            uint8_t* p = &picture.rgba[(size_t{y} * 360 + x) * 4];
            // Inside the box, one pixel in five is dark: at x 31, y 41 the sum is 217 + 533 = 750,
            // a multiple of 5. Outside it, the top 20 rows hold a green gradient from 60 to 104
            // and the rest is flat.
            const bool text = y > 40 && y < 120 && x > 30 && x < 200 && (x * 7 + y * 13) % 5 == 0;
            p[0] = text ? 20 : static_cast<uint8_t>(y < 20 ? 60 : 230);
            p[1] = text ? 20 : static_cast<uint8_t>(y < 20 ? 60 + x / 8 : 232);
            p[2] = text ? 30 : 235;
            p[3] = 255;
        }
    auto usual = encode_png(picture);
    auto quick = encode_small_png(picture);
    ASSERT_TRUE(usual && quick);
    // The quick encoding may be a quarter larger at most: against 1000 bytes, 1250 still passes.
    EXPECT_LE(quick->size(), usual->size() * 5 / 4) << usual->size() << " " << quick->size();
}

TEST(Png, GreyWithTransparentKeyBecomesRgba) {
    const uint8_t grey[] = {0x00, 0x80, 0xFF, 0x80};
    spng_trns trns{};
    // The key names the third sample, 0xFF. That pixel keeps its white colour and gets alpha 0,
    // while the others become opaque.
    trns.gray = 0xFF;
    auto png = encode_raw({SPNG_COLOR_TYPE_GRAYSCALE, 8, {}, trns}, 2, 2, grey, sizeof grey);
    auto picture = decode_png(png);
    ASSERT_TRUE(picture) << picture.error().text;
    EXPECT_EQ(picture->width, 2u);
    EXPECT_EQ(picture->height, 2u);
    EXPECT_EQ(picture->rgba, (std::vector<uint8_t>{0, 0, 0, 255, 0x80, 0x80, 0x80, 255,  //
                                                   0xFF, 0xFF, 0xFF, 0, 0x80, 0x80, 0x80, 255}));
}

TEST(Png, PaletteWithAlphaBecomesRgba) {
    // Two bits per index, four pixels in one byte: indices 0, 1, 2, 1.
    const uint8_t indices[] = {0b00'01'10'01};
    spng_trns trns{};
    // Two alpha values for three colours: PNG counts a palette entry without one as opaque, hence
    // the 255 after 1, 2, 3 below.
    trns.n_type3_entries = 2;
    trns.type3_alpha[0] = 255;
    trns.type3_alpha[1] = 64;
    auto png = encode_raw({SPNG_COLOR_TYPE_INDEXED, 2, {{10, 20, 30, 0}, {200, 100, 50, 0}, {1, 2, 3, 0}}, trns}, 4,
                          1, indices, sizeof indices);
    auto picture = decode_png(png);
    ASSERT_TRUE(picture) << picture.error().text;
    EXPECT_EQ(picture->rgba, (std::vector<uint8_t>{10, 20, 30, 255, 200, 100, 50, 64, 1, 2, 3, 255, 200, 100, 50, 64}));
}

TEST(Png, SixteenBitChannelsAreNarrowedToEightBits) {
    // Every sample is b × 257, so b is the only right answer however libspng narrows it.
    const uint16_t rgba16[] = {0x1212, 0x3434, 0x5656, 0xFFFF, 0xABAB, 0x0000, 0xEEEE, 0x8080};
    auto rgba = encode_raw({SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, {}, {}}, 2, 1, rgba16, sizeof rgba16);
    auto picture = decode_png(rgba);
    ASSERT_TRUE(picture) << picture.error().text;
    EXPECT_EQ(picture->rgba, (std::vector<uint8_t>{0x12, 0x34, 0x56, 0xFF, 0xAB, 0x00, 0xEE, 0x80}));

    // One grey sample has to fill red, green and blue, and the second sample becomes alpha.
    const uint16_t grey_alpha16[] = {0x9999, 0x4444};
    auto ga = encode_raw({SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 16, {}, {}}, 1, 1, grey_alpha16, sizeof grey_alpha16);
    picture = decode_png(ga);
    ASSERT_TRUE(picture) << picture.error().text;
    EXPECT_EQ(picture->rgba, (std::vector<uint8_t>{0x99, 0x99, 0x99, 0x44}));
}

bool holds(const std::vector<uint8_t>& bytes, std::string_view what) {
    return std::search(bytes.begin(), bytes.end(), what.begin(), what.end()) != bytes.end();
}

// Every colour type and bit depth another program may put on the clipboard, with and without
// transparency, interlaced, and carrying metadata: the kept file decodes to exactly the pixels
// of the usual decoding, is no longer than the original and carries no metadata.
TEST(Png, AKeptPngDecodesToExactlyThePixelsOfEveryColourTypeAndDepth) {
    struct Case {
        uint8_t color_type;
        uint8_t depth;
        bool transparent_key;
    };
    // The loops give 10 grey, 8 indexed, 4 truecolour and 4 alpha-channel cases, 26 in all, and
    // each is written both plain and interlaced, which makes 52 files.
    std::vector<Case> cases;
    for (uint8_t d : {1, 2, 4, 8, 16})
        for (bool key : {false, true}) cases.push_back({SPNG_COLOR_TYPE_GRAYSCALE, d, key});
    for (uint8_t d : {1, 2, 4, 8})
        for (bool key : {false, true}) cases.push_back({SPNG_COLOR_TYPE_INDEXED, d, key});
    for (uint8_t d : {8, 16}) {
        for (bool key : {false, true}) cases.push_back({SPNG_COLOR_TYPE_TRUECOLOR, d, key});
        // PNG does not allow tRNS in the two types that have an alpha channel, so they come
        // without a key.
        cases.push_back({SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, d, false});
        cases.push_back({SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, d, false});
    }
    // Neither side is a multiple of 8, so rows of less than 8 bits a sample end inside a byte and
    // the interlacing passes have uneven sizes.
    const uint32_t w = 37, h = 23;
    uint32_t seed = 1;
    for (const Case& c : cases) {
        for (uint8_t interlace : {0, 1}) {
            const int channels = c.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? 4
                                 : c.color_type == SPNG_COLOR_TYPE_TRUECOLOR     ? 3
                                 : c.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2
                                                                                   : 1;
            // Each row is rounded up to whole bytes before it is multiplied by the height: 37
            // one-bit pixels take 5 bytes, so 23 rows take 115. Rounding the total instead would
            // come out too short.
            std::vector<uint8_t> raw((size_t{w} * channels * c.depth + 7) / 8 * h);
            // Takes the top byte of the generator, whose low bits repeat after short periods. The
            // seed runs on across the cases, so they differ from one another but not between runs.
            for (auto& b : raw) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
            PngFormat format{c.color_type, c.depth, {}, {}, interlace, true};
            // Fills all 2^depth entries, because the random data may contain any index and one
            // beyond the palette would be invalid.
            if (c.color_type == SPNG_COLOR_TYPE_INDEXED)
                for (uint32_t i = 0; i < (1u << c.depth); ++i)
                    format.palette.push_back({uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3), 0});
            if (c.transparent_key) {
                spng_trns trns{};
                // The value of the first sample, so that some pixels turn transparent.
                uint16_t first = c.depth == 16 ? uint16_t(raw[0] << 8 | raw[1]) : uint16_t(raw[0] >> (8 - c.depth));
                // Below 8 bits the first sample sits in the top bits of the first byte: at depth
                // 2, 10110000 shifted right by 6 gives 2.
                trns.gray = trns.red = first;
                trns.green = trns.blue = first;
                // A colour key matches when all three channels do, so green and blue must come
                // from the same pixel as red.
                if (c.color_type == SPNG_COLOR_TYPE_TRUECOLOR && c.depth == 8) trns.green = raw[1], trns.blue = raw[2];
                // There may be no more alpha values than colours: a 1-bit palette has 2, so the
                // third value is not written.
                trns.n_type3_entries = std::min(3u, 1u << c.depth);
                trns.type3_alpha[0] = 0, trns.type3_alpha[1] = 128, trns.type3_alpha[2] = 255;
                format.trns = trns;
            }
            std::string what = "colour type " + std::to_string(c.color_type) + ", " + std::to_string(c.depth) +
                               " bits" + (c.transparent_key ? ", tRNS" : "") + (interlace ? ", interlaced" : "");
            auto png = encode_raw(format, w, h, raw.data(), raw.size());
            // Makes sure that the metadata is there to begin with; otherwise its absence from the
            // kept file would prove nothing.
            ASSERT_TRUE(holds(png, "tEXt") && holds(png, "gAMA")) << what;

            auto usual = decode_png(png);
            ASSERT_TRUE(usual) << what << ": " << usual.error().text;
            EXPECT_TRUE(usual->png.empty()) << what;
            auto kept = decode_png(png, KeepPng::Yes);
            ASSERT_TRUE(kept) << what << ": " << kept.error().text;
            EXPECT_EQ(kept->rgba, usual->rgba) << what;
            ASSERT_FALSE(kept->png.empty()) << what;
            EXPECT_LT(kept->png.size(), png.size()) << what;
            for (const char* chunk : {"tEXt", "gAMA", "sBIT", "tIME"}) EXPECT_FALSE(holds(kept->png, chunk)) << what;
            // tRNS changes how pixels look, so unlike the metadata it has to survive, and it must
            // not turn up where the original had none.
            EXPECT_EQ(holds(kept->png, "tRNS"), c.transparent_key) << what;
            // Decodes the kept file by itself, since its chunks must give the same pixels without
            // the original at hand.
            auto again = decode_png(kept->png);
            ASSERT_TRUE(again) << what << ": " << again.error().text;
            EXPECT_EQ(again->rgba, usual->rgba) << what;
        }
    }
}

TEST(Png, AFileThatCannotBeCutCleanlyIsDecodedWithoutKeepingIt) {
    auto png = encode_png(sample_picture(9, 9));
    ASSERT_TRUE(png);
    // Bytes after IEND are dropped, the rest kept as it is.
    std::vector<uint8_t> trailing = *png;
    trailing.insert(trailing.end(), {1, 2, 3});
    EXPECT_EQ(pixel_chunks(trailing), *png);
    // No IEND, a chunk running past the end, no signature: nothing to keep.
    EXPECT_FALSE(pixel_chunks(std::span(png->data(), png->size() - 12)));
    // IEND takes 12 bytes: length, type and checksum. Cutting 3 leaves its type readable but its
    // checksum incomplete.
    EXPECT_FALSE(pixel_chunks(std::span(png->data(), png->size() - 3)));
    EXPECT_FALSE(pixel_chunks(std::span(png->data() + 1, png->size() - 1)));

    // A transparency chunk whose checksum fails: the usual decoding drops it, a kept file must
    // not carry it, so nothing is kept.
    const uint8_t grey[] = {0x00, 0x80, 0xFF, 0x80};
    spng_trns trns{};
    trns.gray = 0xFF;
    auto keyed = encode_raw({SPNG_COLOR_TYPE_GRAYSCALE, 8, {}, trns}, 2, 2, grey, sizeof grey);
    auto at = std::search(keyed.begin(), keyed.end(), std::begin("tRNS"), std::end("tRNS") - 1);
    ASSERT_NE(at, keyed.end());
    at[4 + 2] ^= 0xFF;  // the CRC after the two data bytes
    auto usual = decode_png(keyed);
    auto kept = decode_png(keyed, KeepPng::Yes);
    ASSERT_TRUE(usual && kept);
    // The damaged chunk costs only the kept file: the decoding still succeeds, with the same
    // pixels as the usual one.
    EXPECT_EQ(kept->rgba, usual->rgba);
    EXPECT_TRUE(kept->png.empty());
}

TEST(Png, GarbageAndTruncatedDataFailWithLibspngsText) {
    const std::string garbage = "this is not a picture at all, just some words";
    auto result = decode_png(std::span(reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size()));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, spng_strerror(SPNG_ESIGNATURE));

    EXPECT_FALSE(decode_png({}));

    auto png = encode_png(sample_picture(40, 40));
    ASSERT_TRUE(png);
    // The cuts fall after the signature (8 bytes), after the header chunk (8 + 25 = 33), and at
    // one half and nine tenths of the file, so that the decoding stops at different stages.
    for (size_t keep : {size_t{8}, size_t{33}, png->size() / 2, png->size() * 9 / 10}) {
        auto cut = decode_png(std::span(png->data(), keep));
        ASSERT_FALSE(cut) << "kept " << keep;
        EXPECT_FALSE(cut.error().text.empty());
    }
}

// Scaled while it is decoded, a picture comes out exactly as decoding it whole and scaling it
// would make it, in every colour type the row decoding meets, and the interlaced files that it
// leaves to the whole decoding.
TEST(Png, AFittedDecodingIsTheWholePictureScaled) {
    struct Case {
        const char* what;
        PngFormat format;
        uint32_t w, h, max_side;
    };
    const auto format = [](uint8_t type, uint8_t depth) {
        PngFormat f{};
        f.color_type = type;
        f.bit_depth = depth;
        return f;
    };
    PngFormat grey_key = format(SPNG_COLOR_TYPE_GRAYSCALE, 8);
    grey_key.trns = spng_trns{};
    grey_key.trns->gray = 0x40;
    PngFormat palette = format(SPNG_COLOR_TYPE_INDEXED, 8);
    for (int i = 0; i < 256; ++i) palette.palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 5), 0});
    PngFormat interlaced = format(SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8);
    interlaced.interlace = 1;
    const std::vector<Case> cases = {
        {"RGBA, wide", format(SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8), 97, 41, 10},
        {"RGBA, tall, to one pixel", format(SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8), 13, 61, 1},
        {"RGB 16 bits, odd ratio", format(SPNG_COLOR_TYPE_TRUECOLOR, 16), 101, 77, 33},
        {"grey with a transparent key", grey_key, 64, 64, 9},
        {"palette", palette, 50, 70, 16},
        {"interlaced", interlaced, 45, 30, 12},
        {"fits already", format(SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8), 20, 10, 20},
    };
    uint32_t seed = 7;
    for (const Case& c : cases) {
        const int channels = c.format.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? 4
                             : c.format.color_type == SPNG_COLOR_TYPE_TRUECOLOR     ? 3
                                                                                   : 1;
        // The depths used here are 8 and 16, so rows end on whole bytes and need no rounding: 101
        // × 77 × 3 × 16 / 8 = 46662.
        std::vector<uint8_t> raw(size_t{c.w} * c.h * channels * c.format.bit_depth / 8);
        for (auto& b : raw) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
        auto png = encode_raw(c.format, c.w, c.h, raw.data(), raw.size());
        auto whole = decode_png(png);
        ASSERT_TRUE(whole) << c.what;
        const auto [fw, fh] = fitted_size(c.w, c.h, c.max_side);
        // The longer side ends at max_side but is never enlarged: 97×41 with a limit of 10 gets
        // 10, and 20×10 with a limit of 20 stays at 20.
        EXPECT_EQ(std::max(fw, fh), std::min(c.max_side, std::max(c.w, c.h))) << c.what;

        auto fitted = decode_png_fitted(png, c.max_side);
        ASSERT_TRUE(fitted) << c.what << ": " << fitted.error().text;
        // Exact equality, with no tolerance: the row-by-row scaling has to round just as
        // scale_area_average does on the whole picture.
        EXPECT_EQ(*fitted, scale_area_average(*whole, fw, fh)) << c.what;
    }

    auto png = encode_png(sample_picture(90, 60));
    ASSERT_TRUE(png);
    // With a third of the file gone, the rows scaled up to that point must not come back as a
    // finished picture.
    auto cut = decode_png_fitted(std::span(png->data(), png->size() * 2 / 3), 10);
    ASSERT_FALSE(cut);
    EXPECT_FALSE(cut.error().text.empty());
    auto bomb = decode_png_fitted(with_claimed_size(*png, 8193, 8193), 100);
    ASSERT_FALSE(bomb);
    EXPECT_EQ(bomb.error().text, "The picture is too large (8193×8193)");
}

TEST(Png, RefusesPicturesTooLargeToDecode) {
    auto png = encode_png(sample_picture(2, 2));
    ASSERT_TRUE(png);

    // The file really holds 2×2 pixels, so the refusal has to come from the claimed size. As RGBA,
    // 8193×8193 would take about 268 MB.
    auto bomb = decode_png(with_claimed_size(*png, 8193, 8193));
    ASSERT_FALSE(bomb);
    EXPECT_EQ(bomb.error().text, "The picture is too large (8193×8193)");

    // 100000 × 100000 is 10,000,000,000 pixels, which does not fit in 32 bits and would wrap to
    // 1,410,065,408. The refusal must still come and name the claimed sides.
    auto huge = decode_png(with_claimed_size(*png, 100000, 100000));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().text, "The picture is too large (100000×100000)");
}

}  // namespace
}  // namespace fen

namespace fen {
namespace {

// Pixels of `channels` bytes each that make every filter worth choosing somewhere: gradients,
// noise and flat runs.
std::vector<uint8_t> varied_pixels(uint32_t w, uint32_t h, int channels) {
    std::vector<uint8_t> raw(size_t{w} * h * channels);
    uint32_t seed = 5;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                seed = seed * 1664525u + 1013904223u;
                // Bands of four rows in every twelve (0 to 3, 12 to 15 and so on) get noise from 0
                // to 7; the others are pure gradients.
                const uint32_t noise = (y / 4 % 3 == 0) ? seed >> 29 : 0;
                // Each channel climbs at its own rate, so swapped channels show: without noise, x
                // 2, y 5 gives 17, 19, 21. Larger sums wrap at 256.
                raw[(size_t{y} * w + x) * channels + c] = static_cast<uint8_t>(x * (c + 1) + y * 3 + noise);
            }
    return raw;
}

// Widens the raw pixels to the RGBA that the decoders return, with alpha 255 where the source has
// none. channels must be 3 or 4, since three bytes are copied for each pixel.
Picture as_rgba(const std::vector<uint8_t>& raw, uint32_t w, uint32_t h, int channels) {
    Picture p{w, h, {}};
    for (size_t i = 0; i < raw.size(); i += channels) {
        p.rgba.insert(p.rgba.end(), &raw[i], &raw[i] + 3);
        p.rgba.push_back(channels == 4 ? raw[i + 3] : 255);
    }
    return p;
}

TEST(TruecolourPng, EveryFilterOfBothKindsDecodesToThePixels) {
    const int filters[] = {SPNG_FILTER_CHOICE_NONE, SPNG_FILTER_CHOICE_SUB,   SPNG_FILTER_CHOICE_UP,
                           SPNG_FILTER_CHOICE_AVG,  SPNG_FILTER_CHOICE_PAETH, SPNG_FILTER_CHOICE_ALL};
    for (uint8_t colour : {SPNG_COLOR_TYPE_TRUECOLOR, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA}) {
        const int channels = colour == SPNG_COLOR_TYPE_TRUECOLOR ? 3 : 4;
        for (int filter : filters) {
            // Widths around the sixteen pixels and bytes done at a time, heights around the
            // rows handed to the digest at a time.
            for (auto [w, h] : {std::pair{1u, 1u}, {1u, 9u}, {2u, 3u}, {31u, 17u}, {300u, 40u}, {16u, 16u},
                                {17u, 33u}, {6u, 48u}}) {
                std::string what = "colour type " + std::to_string(colour) + ", filters " + std::to_string(filter) +
                                   ", " + std::to_string(w) + "x" + std::to_string(h);
                const auto raw = varied_pixels(w, h, channels);
                PngFormat format{colour, 8};
                format.filters = filter;
                const auto png = encode_raw(format, w, h, raw.data(), raw.size());
                const Picture expected = as_rgba(raw, w, h, channels);
                auto fast = decode_truecolour_png(png);
                ASSERT_TRUE(fast) << what;
                EXPECT_EQ(*fast, expected) << what;
                EXPECT_EQ(fast->digest, "") << what;
                // The digest worked out beside the decoding is the one of the finished pixels.
                auto digested = decode_truecolour_png(png, Alongside::Digest);
                ASSERT_TRUE(digested) << what;
                // expected has an empty digest and *digested does not, so this also requires that
                // comparing two Pictures leaves the digest out.
                EXPECT_EQ(*digested, expected) << what;
                // The digest is taken over the RGBA bytes, including the added alpha of a
                // three-channel file, not over the file or its raw rows.
                EXPECT_EQ(digested->digest, sha256_hex(expected.rgba)) << what;
            }
        }
    }
}

// Sets a chunk's checksum right after its bytes were changed.
void fix_crc(std::vector<uint8_t>& png, size_t chunk_at) {
    // chunk_at is the offset of the chunk's length field. The type follows at 4, the data at 8 and
    // the checksum right after the data; the checksum covers type and data, hence length + 4.
    const uint32_t length = uint32_t{png[chunk_at]} << 24 | uint32_t{png[chunk_at + 1]} << 16 |
                            uint32_t{png[chunk_at + 2]} << 8 | png[chunk_at + 3];
    put_be32(&png[chunk_at + 8 + length], crc32_of(&png[chunk_at + 4], length + 4));
}

// Returns the offset of the chunk's length field, four bytes before its type. The type must occur
// in the file, as a missing one is not reported, and the first occurrence counts.
size_t chunk_at(const std::vector<uint8_t>& png, std::string_view type) {
    auto at = std::search(png.begin(), png.end(), type.begin(), type.end());
    return static_cast<size_t>(at - png.begin()) - 4;
}

TEST(TruecolourPng, LeavesEveryOtherFileToLibspngWhichDecodesItAsBefore) {
    const uint32_t w = 20, h = 6;
    const auto rgb = varied_pixels(w, h, 3);
    const auto grey = varied_pixels(w, h, 1);
    // A 16-bit sample takes two bytes, so twice the width at one byte a sample gives the 20 × 6 ×
    // 3 × 2 = 720 bytes needed.
    const auto wide = varied_pixels(w * 2, h, 3);  // 16 bits a channel
    spng_trns key{};
    // The key is the colour of the first pixel, so at least that one turns transparent and
    // ignoring the key would show.
    key.red = rgb[0], key.green = rgb[1], key.blue = rgb[2];
    struct Case {
        const char* what;
        std::vector<uint8_t> png;
    };
    std::vector<Case> cases = {
        {"grey", encode_raw({SPNG_COLOR_TYPE_GRAYSCALE, 8}, w, h, grey.data(), grey.size())},
        {"16-bit", encode_raw({SPNG_COLOR_TYPE_TRUECOLOR, 16}, w, h, wide.data(), wide.size())},
        {"interlaced", encode_raw({SPNG_COLOR_TYPE_TRUECOLOR, 8, {}, {}, 1}, w, h, rgb.data(), rgb.size())},
        {"colour key", encode_raw({SPNG_COLOR_TYPE_TRUECOLOR, 8, {}, key}, w, h, rgb.data(), rgb.size())},
        {"metadata", encode_raw({SPNG_COLOR_TYPE_TRUECOLOR, 8, {}, {}, 0, true}, w, h, rgb.data(), rgb.size())},
    };
    const auto plain = encode_raw({SPNG_COLOR_TYPE_TRUECOLOR, 8}, w, h, rgb.data(), rgb.size());
    // The unchanged file is accepted, so the refusals of the damaged copies below come from the
    // damage.
    ASSERT_TRUE(decode_truecolour_png(plain));
    auto bad_crc = plain;
    // Offset 8 skips the length and the type and reaches the first byte of data. The checksum is
    // not renewed here and so no longer matches.
    bad_crc[chunk_at(bad_crc, "IDAT") + 8] ^= 1;
    cases.push_back({"an IDAT checksum wrong", bad_crc});
    // The zlib stream's own checksum (its last four bytes) wrong, the chunk's made to match.
    auto bad_adler = plain;
    const size_t idat = chunk_at(bad_adler, "IDAT"), iend = chunk_at(bad_adler, "IEND");
    // Just before IEND come the four bytes of the IDAT checksum, so iend - 5 is the last byte of
    // the zlib stream. This relies on one IDAT chunk standing directly before IEND.
    bad_adler[iend - 5] ^= 1;
    fix_crc(bad_adler, idat);
    cases.push_back({"the zlib checksum wrong", bad_adler});
    // Thirteen bytes are the 12 of IEND and the last one of the IDAT checksum.
    cases.push_back({"cut short", std::vector<uint8_t>(plain.begin(), plain.end() - 13)});

    for (const Case& c : cases) {
        EXPECT_FALSE(decode_truecolour_png(c.png)) << c.what;
        // The same outcome as libspng's alone.
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, c.png.data(), c.png.size());
        size_t size = 0;
        int rc = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
        std::vector<uint8_t> pixels(size);
        // SPNG_DECODE_TRNS applies the colour key, which the comparison with decode_png needs in
        // the "colour key" case.
        if (rc == 0) rc = spng_decode_image(ctx, pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
        spng_ctx_free(ctx);
        auto decoded = decode_png(c.png);
        // Success and failure must both agree with libspng: a file that the fast decoder refuses
        // may still decode, as the interlaced one should.
        ASSERT_EQ(decoded.has_value(), rc == 0) << c.what;
        if (decoded) EXPECT_EQ(decoded->rgba, pixels) << c.what;
    }
}

}  // namespace
}  // namespace fen

namespace fen {
namespace {

// The file with its one IDAT chunk replaced by `scanlines` (each row's filter type byte and
// bytes, as PNG stores them) compressed anew.
std::vector<uint8_t> with_scanlines(const std::vector<uint8_t>& png, const std::vector<uint8_t>& scanlines) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    std::vector<uint8_t> zlib(libdeflate_zlib_compress_bound(compressor, scanlines.size()));
    // The buffer starts at the upper bound for the compressed size, and the call returns the
    // length really used, to which the vector is then cut.
    zlib.resize(libdeflate_zlib_compress(compressor, scanlines.data(), scanlines.size(), zlib.data(), zlib.size()));
    libdeflate_free_compressor(compressor);
    const size_t idat = chunk_at(png, "IDAT"), iend = chunk_at(png, "IEND");
    std::vector<uint8_t> out(png.begin(), png.begin() + static_cast<long>(idat));
    // The 12 extra bytes are the length, the type and the checksum around the data.
    std::vector<uint8_t> chunk(12 + zlib.size());
    put_be32(chunk.data(), static_cast<uint32_t>(zlib.size()));
    std::memcpy(chunk.data() + 4, "IDAT", 4);
    std::copy(zlib.begin(), zlib.end(), chunk.begin() + 8);
    put_be32(chunk.data() + 8 + zlib.size(), crc32_of(chunk.data() + 4, zlib.size() + 4));
    out.insert(out.end(), chunk.begin(), chunk.end());
    // Continues from IEND, so whatever stood between the first IDAT and IEND is replaced; the
    // source should have its image data in a single chunk.
    out.insert(out.end(), png.begin() + static_cast<long>(iend), png.end());
    return out;
}

TEST(TruecolourPng, ARowWithAFilterPngLacksFailsWithOrWithoutTheDigest) {
    const uint32_t w = 40, h = 50;
    const auto raw = varied_pixels(w, h, 3);
    PngFormat format{SPNG_COLOR_TYPE_TRUECOLOR, 8};
    format.filters = SPNG_FILTER_CHOICE_NONE;
    const auto plain = encode_raw(format, w, h, raw.data(), raw.size());
    std::vector<uint8_t> scanlines;
    for (uint32_t y = 0; y < h; ++y) {
        // Filter type 0 means that the row's bytes are stored unchanged, so the raw pixels can
        // follow as they are.
        scanlines.push_back(0);
        scanlines.insert(scanlines.end(), raw.begin() + y * w * 3, raw.begin() + (y + 1) * w * 3);
    }
    // The same rows again decode as before: the rebuilt file itself is sound.
    const auto rebuilt = with_scanlines(plain, scanlines);
    ASSERT_TRUE(decode_truecolour_png(rebuilt, Alongside::Digest));
    // Rows before, at and after some the digest has been handed already.
    for (uint32_t bad : {0u, 20u, 49u}) {
        auto broken = scanlines;
        // A row takes 40 × 3 + 1 = 121 bytes, so the filter byte of row 20 is at 2420. PNG defines
        // types 0 to 4, which makes 5 invalid. The checksums are made anew, so nothing else is
        // wrong with the file.
        broken[bad * (w * 3 + 1)] = 5;
        const auto png = with_scanlines(plain, broken);
        EXPECT_FALSE(decode_truecolour_png(png)) << "row " << bad;
        // With the digest, earlier rows may already have been hashed when the bad one is met; the
        // call must still fail and not return a partial picture.
        EXPECT_FALSE(decode_truecolour_png(png, Alongside::Digest)) << "row " << bad;
    }
}

TEST(Png, ThePixelsDigestIsTheSameWhicheverDecoderMadeThem) {
    const uint32_t w = 400, h = 50;  // wider than a thumbnail
    const auto rgb = varied_pixels(w, h, 3);
    const auto grey = varied_pixels(w, h, 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> png;
        bool alongside;  // whether the fast decoder takes it and so works the digest out itself
    };
    const Case cases[] = {
        {"truecolour", encode_raw({SPNG_COLOR_TYPE_TRUECOLOR, 8}, w, h, rgb.data(), rgb.size()), true},
        {"grey", encode_raw({SPNG_COLOR_TYPE_GRAYSCALE, 8}, w, h, grey.data(), grey.size()), false},
    };
    for (const Case& c : cases) {
        for (KeepPng keep : {KeepPng::No, KeepPng::Yes}) {
            for (Alongside alongside : {Alongside::Digest, Alongside::DigestAndThumbnail}) {
                auto picture = decode_png(c.png, keep, alongside);
                ASSERT_TRUE(picture) << c.what;
                // When libspng decodes the file the digest stays empty, even though it was asked
                // for: Alongside is a wish that only the fast decoder fulfils.
                EXPECT_EQ(picture->digest, c.alongside ? sha256_hex(picture->rgba) : "") << c.what;
                // picture_digest gives the right value whether or not the picture brought one
                // along, so callers need not know which decoder ran.
                EXPECT_EQ(picture_digest(*picture), sha256_hex(picture->rgba)) << c.what;
                // The thumbnail's pixels, when made alongside, are the ones capture would make.
                const bool thumbnail = c.alongside && alongside == Alongside::DigestAndThumbnail;
                // The thumbnail needs both the fast decoder and DigestAndThumbnail; in the other
                // combinations the pointer must be null.
                ASSERT_EQ(picture->thumbnail != nullptr, thumbnail) << c.what;
                if (thumbnail) {
                    auto [tw, th] = thumbnail_size(picture->width, picture->height);
                    EXPECT_EQ(*picture->thumbnail, scale_area_average(*picture, tw, th)) << c.what;
                }
            }
        }
        // Without the third argument no digest is made, not even for the truecolour file.
        EXPECT_EQ(decode_png(c.png)->digest, "") << c.what;
    }
}

}  // namespace
}  // namespace fen
