/*
 * Builds bitmaps byte by byte and checks what decode_dib and decode_bmp make of them: RGBA pixels
 * with the top row first, or a refusal. A Header passes through header_bytes and dib, which
 * appends the padded rows, and for whole files through bmp_file, which puts the 14-byte file
 * header in front. The builders check nothing, so the same path makes both valid and broken input.
 * decode_dib finds the pixels from the header alone, whereas decode_bmp follows the offset in the
 * file header and also takes the short 40-byte header.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/dib.hpp"

namespace fen {
namespace {

// Compression values of the header: plain pixels, and pixels whose channels are given by bit
// masks.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

// The defaults describe an uncompressed 32-bit bitmap with a 124-byte header, so a test names only
// what differs. A negative height means the top row is stored first, a positive one the bottom
// row.
struct Header {
    uint32_t size = 124;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bits = 32;
    uint32_t compression = kBiRgb;
    uint32_t colours_used = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha (in headers of 52+ bytes)
};

// Writes the low byte first, as bitmaps store numbers. The buffer must already reach past the
// position, since nothing here grows it.
void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = v & 0xFF;
    out[at + 1] = v >> 8;
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = (v >> (8 * i)) & 0xFF;
}

// Fields left out here, such as the image size, stay zero. The size must be at least 36, so that
// the colour count at offset 32 fits.
std::vector<uint8_t> header_bytes(const Header& h) {
    std::vector<uint8_t> out(h.size, 0);
    put32(out, 0, h.size);
    put32(out, 4, static_cast<uint32_t>(h.width));
    put32(out, 8, static_cast<uint32_t>(h.height));
    put16(out, 12, 1);
    put16(out, 14, h.bits);
    put32(out, 16, h.compression);
    put32(out, 32, h.colours_used);
    // Writes only the masks the header has room for: none at 40 bytes, three at 52 (40 + 8 + 4 =
    // 52), and all four from 56 on.
    for (int i = 0; i < 4 && 40 + 4 * i + 4 <= static_cast<int>(h.size); ++i) put32(out, 40 + 4 * i, h.masks[i]);
    return out;
}

// Rows as stored: each row's bytes, padded to four bytes.
std::vector<uint8_t> rows_bytes(const std::vector<std::vector<uint8_t>>& rows) {
    std::vector<uint8_t> out;
    for (const auto& row : rows) {
        out.insert(out.end(), row.begin(), row.end());
        // A row of 9 bytes gets 4 - 1 = 3 more. The outer % 4 turns the 4 that a row of 8 bytes
        // would get into 0.
        out.resize(out.size() + (4 - row.size() % 4) % 4, 0);
    }
    return out;
}

// The bytes in between stand for whatever may lie between header and pixels: a colour table, masks
// stored after the header, or a gap.
std::vector<uint8_t> dib(const Header& h, const std::vector<std::vector<uint8_t>>& rows,
                         const std::vector<uint8_t>& between = {}) {
    std::vector<uint8_t> out = header_bytes(h);
    out.insert(out.end(), between.begin(), between.end());
    auto pixels = rows_bytes(rows);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// The offset counts from the start of the file, so pixels straight after the header begin at 14
// plus the header's size. It is taken as given, which lets tests pass a wrong one.
std::vector<uint8_t> bmp_file(const std::vector<uint8_t>& dib_bytes, uint32_t pixel_offset) {
    std::vector<uint8_t> out(14, 0);
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, static_cast<uint32_t>(14 + dib_bytes.size()));
    put32(out, 10, pixel_offset);
    out.insert(out.end(), dib_bytes.begin(), dib_bytes.end());
    return out;
}

// Two rows of two 32-bit pixels in memory order B, G, R, X, top row first.
const std::vector<std::vector<uint8_t>> kTopDown32 = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}};

TEST(DecodeDib, AlphaMaskReadsTheFourthByteAsAlpha) {
    const std::vector<uint8_t> with_alpha = {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16};
    const std::vector<uint8_t> opaque = {3, 2, 1, 255, 7, 6, 5, 255, 11, 10, 9, 255, 15, 14, 13, 255};
    struct Case {
        const char* name;
        uint32_t compression;
        uint32_t masks[4];
        const std::vector<uint8_t>& want;
    };
    // Zero colour masks fall back to the usual B, G, R order. The fourth byte counts as alpha only
    // when the alpha mask covers exactly that byte; in the last row the mask lies on blue in an
    // uncompressed bitmap, so it is ignored and the pixels come out opaque.
    const Case cases[] = {
        {"bit fields with alpha", kBiBitfields, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, with_alpha},
        {"uncompressed declaring alpha, no colour masks", kBiRgb, {0, 0, 0, 0xFF000000}, with_alpha},
        {"uncompressed declaring alpha and colour masks", kBiRgb, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, with_alpha},
        {"bit fields without colour masks", kBiBitfields, {0, 0, 0, 0xFF000000}, with_alpha},
        {"uncompressed without alpha mask", kBiRgb, {0, 0, 0, 0}, opaque},
        {"bit fields without alpha mask", kBiBitfields, {0xFF0000, 0xFF00, 0xFF, 0}, opaque},
        {"uncompressed with another alpha mask", kBiRgb, {0, 0, 0, 0x000000FF}, opaque},
    };
    for (const Case& c : cases) {
        // The height of -2 matches the row order of kTopDown32; the decoded picture must report it
        // as 2.
        Header h{.width = 2, .height = -2, .compression = c.compression};
        std::copy(std::begin(c.masks), std::end(c.masks), h.masks);
        auto picture = decode_dib(dib(h, kTopDown32));
        ASSERT_TRUE(picture) << c.name;
        EXPECT_EQ(picture->width, 2u);
        EXPECT_EQ(picture->height, 2u);
        EXPECT_EQ(picture->rgba, c.want) << c.name;
    }
}

TEST(DecodeDib, OtherBitFieldMasksAreScaledToEightBits) {
    // Red in the top byte, then green, blue and alpha; and a 10-10-10 layout without alpha.
    Header rgba{.width = 1, .height = 1, .compression = kBiBitfields,
                .masks = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}};
    // Read with the low byte first, these bytes are 0x10203040, so the red mask on the top byte
    // finds 0x10 and the alpha mask on the lowest 0x40.
    auto picture = decode_dib(dib(rgba, {{0x40, 0x30, 0x20, 0x10}}));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->rgba, (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40}));

    Header ten{.width = 1, .height = 1, .compression = kBiBitfields, .masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0}};
    // Red is at its 10-bit maximum, green is zero and blue is 512. Scaled, 512 * 255 / 1023 is
    // about 127.5 or a little more, which must give 128, and the missing alpha mask gives 255.
    const uint32_t pixel = (1023u << 20) | (0u << 10) | 512u;
    picture = decode_dib(dib(ten, {{uint8_t(pixel), uint8_t(pixel >> 8), uint8_t(pixel >> 16), uint8_t(pixel >> 24)}}));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->rgba, (std::vector<uint8_t>{255, 0, 128, 255}));
}

TEST(DecodeDib, BottomUpTwentyFourBitRowsArePaddedAndFlipped) {
    // Three pixels per row: nine bytes, stored in twelve. The bottom row comes first.
    Header h{.width = 3, .height = 2, .bits = 24};
    auto data = dib(h, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}});
    ASSERT_EQ(data.size(), 124u + 24u);
    auto picture = decode_dib(data);
    ASSERT_TRUE(picture);
    // The row stored second, starting with 10, is the top row and so comes out first, with blue
    // and red swapped in each pixel.
    EXPECT_EQ(picture->rgba, (std::vector<uint8_t>{12, 11, 10, 255, 15, 14, 13, 255, 18, 17, 16, 255,  //
                                                   3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255}));

    // The last row's padding may be missing; a byte of the pixels may not.
    data.resize(data.size() - 3);
    // The data is now 124 + 12 + 9 = 145 bytes, ending exactly at the last pixel's red byte. The
    // pop_back below takes that byte away.
    EXPECT_TRUE(decode_dib(data));
    data.pop_back();
    EXPECT_FALSE(decode_dib(data));
}

TEST(DecodeDib, ColourTableAndRepeatedMasksAreSkipped) {
    Header h{.width = 1, .height = 1, .bits = 24, .colours_used = 2};
    // Two colours of four bytes each make the 8 bytes to skip. Their filler 0xEE would show up in
    // the pixel if they were taken for image data.
    auto picture = decode_dib(dib(h, {{1, 2, 3}}, std::vector<uint8_t>(8, 0xEE)));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->rgba, (std::vector<uint8_t>{3, 2, 1, 255}));

    // Some writers put the three masks after a full header as well.
    Header b{.width = 1, .height = 1, .compression = kBiBitfields, .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}};
    // The header's red, green and blue masks again, low byte first. Taken for the pixel, the first
    // four bytes would come out as pure red.
    const std::vector<uint8_t> masks = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
    picture = decode_dib(dib(b, {{1, 2, 3, 4}}, masks));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->rgba, (std::vector<uint8_t>{3, 2, 1, 4}));
}

TEST(DecodeDib, RefusesShortTruncatedAbsurdAndUnsupportedData) {
    const Header good{.width = 2, .height = -2, .compression = kBiBitfields, .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}};
    // The unchanged bitmap must decode first, otherwise the refusals made from it below would
    // prove nothing.
    ASSERT_TRUE(decode_dib(dib(good, kTopDown32)));

    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    // Changes a copy of the good header and keeps its four pixels, so each case differs from a
    // valid bitmap in one respect.
    auto with = [&](auto change) {
        Header h = good;
        change(h);
        return dib(h, kTopDown32);
    };
    // Several sizes are picked to trip 32-bit arithmetic: INT32_MIN has no positive counterpart,
    // 65536 * 65536 wraps to 0, and 0xFFFFFFFF colours of four bytes wrap as well. The 40-byte
    // header is refused here although decode_bmp accepts it. "24 bits with bit fields" only lowers
    // the bit count, as the good header already uses masks.
    std::vector<Case> cases = {
        {"empty", {}},
        {"shorter than the header", [&] { auto d = dib(good, kTopDown32); d.resize(123); return d; }()},
        {"a small info-header bitmap under 124 bytes", dib(Header{.size = 40, .width = 1, .height = 1, .bits = 24}, {{1, 2, 3}})},
        {"pixels cut off", [&] { auto d = dib(good, kTopDown32); d.resize(d.size() - 1); return d; }()},
        {"header size unknown", with([](Header& h) { h.size = 100; })},
        {"zero width", with([](Header& h) { h.width = 0; })},
        {"negative width", with([](Header& h) { h.width = -2; })},
        {"zero height", with([](Header& h) { h.height = 0; })},
        {"most negative height", with([](Header& h) { h.height = INT32_MIN; })},
        {"absurd size", with([](Header& h) { h.width = INT32_MAX; h.height = INT32_MAX; })},
        {"absurd top-down size", with([](Header& h) { h.width = 65536; h.height = -65536; })},
        {"just over the pixel bound", with([](Header& h) { h.width = 8193; h.height = 8192; })},
        {"16 bits per pixel", with([](Header& h) { h.bits = 16; })},
        {"8 bits per pixel", with([](Header& h) { h.bits = 8; })},
        {"run-length compression", with([](Header& h) { h.compression = 1; })},
        {"24 bits with bit fields", with([](Header& h) { h.bits = 24; })},
        {"colour table past the end", with([](Header& h) { h.colours_used = 0xFFFFFFFF; })},
    };
    for (const Case& c : cases) EXPECT_FALSE(decode_dib(c.data)) << c.name;
}

TEST(DecodeDib, NoInputCrashesIt) {
    // Flip bytes of a valid bitmap, header fields included; whatever comes out must be
    // within bounds (this is most useful under the address sanitizer).
    Header h{.width = 3, .height = 3, .compression = kBiBitfields, .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}};
    // The two empty rows add nothing; each round's resize to 124 + 36 bytes fills them with zeros,
    // 36 being 3 * 3 pixels of four bytes.
    const auto valid = dib(h, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}, {}});
    // A fixed seed makes every run try the same inputs, so a failure can be repeated.
    uint32_t seed = 12345;
    int decoded = 0;
    // Steps the generator, then drops the lowest 8 bits, which repeat in short cycles in a
    // generator of this kind.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int round = 0; round < 20000; ++round) {
        auto data = valid;
        data.resize(124 + 36);
        // One to four bytes change, all within the first 60, where the size, dimensions, format
        // and masks lie. The pixels are left alone, as their values can't lead a decoder astray.
        for (int k = 0, n = 1 + next() % 4; k < n; ++k) data[next() % 60] = static_cast<uint8_t>(next());
        if (next() % 4 == 0) data.resize(next() % data.size());
        if (auto picture = decode_dib(data)) {
            EXPECT_EQ(picture->rgba.size(), size_t{picture->width} * picture->height * 4);
            ++decoded;
        }
        // Offsets from 14 to 213 fall inside the header, among the pixels and past the end, as the
        // file is at most 174 bytes long.
        if (auto picture = decode_bmp(bmp_file(data, 14 + next() % 200))) {
            EXPECT_EQ(picture->rgba.size(), size_t{picture->width} * picture->height * 4);
        }
    }
    // The mutations must reach the pixel loops, not only the header checks.
    EXPECT_GT(decoded, 1000);
}

TEST(DecodeBmp, ReadsFilesWithEachHeaderSize) {
    for (uint32_t size : {40u, 52u, 56u, 108u, 124u}) {
        Header h{.size = size, .width = 2, .height = 1, .bits = 24};
        auto picture = decode_bmp(bmp_file(dib(h, {{1, 2, 3, 4, 5, 6}}), 14 + size));
        ASSERT_TRUE(picture) << size;
        EXPECT_EQ(picture->rgba, (std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 255})) << size;
    }
}

TEST(DecodeBmp, FollowsThePixelOffsetAndTheMasksAfterAPlainHeader) {
    // A 40-byte header with bit fields: three masks follow it, then a gap before the pixels.
    Header h{.size = 40, .width = 1, .height = -2, .compression = kBiBitfields};
    // Twelve bytes of masks and a gap of four make the 16 in the offset. Were the offset ignored,
    // the 0xAA bytes would appear as a pixel. Three masks declare no alpha, so the fourth bytes 4
    // and 8 are dropped for 255.
    std::vector<uint8_t> between = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA};
    auto file = bmp_file(dib(h, {{1, 2, 3, 4}, {5, 6, 7, 8}}, between), 14 + 40 + 16);
    auto picture = decode_bmp(file);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->rgba, (std::vector<uint8_t>{3, 2, 1, 255, 7, 6, 5, 255}));

    // A 124-byte header with an alpha mask, as image editors write pictures with alpha.
    Header v5{.size = 124, .width = 1, .height = 1, .compression = kBiBitfields,
              .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}};
    picture = decode_bmp(bmp_file(dib(v5, {{1, 2, 3, 4}}), 14 + 124));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->rgba, (std::vector<uint8_t>{3, 2, 1, 4}));
}

TEST(DecodeBmp, RefusesBadMagicAndOffsets) {
    Header h{.size = 40, .width = 1, .height = 1, .bits = 24};
    const auto bitmap = dib(h, {{1, 2, 3}});
    // 54 is 14 + 40, right after the header. The file is 58 bytes long: three for the pixel and
    // one of padding. Offset 56 below therefore leaves two bytes where three are needed.
    auto file = bmp_file(bitmap, 54);
    ASSERT_TRUE(decode_bmp(file));

    auto wrong_magic = file;
    wrong_magic[1] = 'A';
    EXPECT_FALSE(decode_bmp(wrong_magic));
    EXPECT_FALSE(decode_bmp(bmp_file(bitmap, 0)));            // before the file header ends
    EXPECT_FALSE(decode_bmp(bmp_file(bitmap, 40)));           // inside the info header
    EXPECT_FALSE(decode_bmp(bmp_file(bitmap, 56)));           // pixels would run past the end
    EXPECT_FALSE(decode_bmp(bmp_file(bitmap, 0xFFFFFFFF)));   // far past the end
    // Twenty bytes hold the whole file header but only six bytes of the info header.
    EXPECT_FALSE(decode_bmp(std::vector<uint8_t>(file.begin(), file.begin() + 20)));
}

}  // namespace
}  // namespace fen
