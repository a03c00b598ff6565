#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "store/thumbnail.hpp"

namespace fen {
namespace {

Picture filled(uint32_t w, uint32_t h, std::array<uint8_t, 4> colour) {
    Picture p{w, h, {}};
    p.rgba.reserve(size_t{w} * h * 4);
    for (size_t i = 0; i < size_t{w} * h; ++i) p.rgba.insert(p.rgba.end(), colour.begin(), colour.end());
    return p;
}

Picture noise(uint32_t w, uint32_t h, uint32_t seed) {
    Picture p{w, h, std::vector<uint8_t>(size_t{w} * h * 4)};
    for (auto& b : p.rgba) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return p;
}

// Area averaging written the obvious way: the overlap of every source pixel with the
// target pixel's rectangle, in double precision.
double reference_channel(const Picture& src, uint32_t tw, uint32_t th, uint32_t x, uint32_t y, int c) {
    const double sx = double(src.width) / tw, sy = double(src.height) / th;
    double sum = 0, area = 0;
    for (uint32_t j = 0; j < src.height; ++j) {
        double oy = std::min(j + 1.0, (y + 1) * sy) - std::max(double(j), y * sy);
        if (oy <= 0) continue;
        for (uint32_t i = 0; i < src.width; ++i) {
            double ox = std::min(i + 1.0, (x + 1) * sx) - std::max(double(i), x * sx);
            if (ox <= 0) continue;
            sum += ox * oy * src.rgba[(size_t{j} * src.width + i) * 4 + c];
            area += ox * oy;
        }
    }
    return sum / area;
}

TEST(ThumbnailSize, LongerSideBecomes360AndShortSidesNeverVanish) {
    struct Case {
        uint32_t w, h, tw, th;
    };
    for (const Case& c : std::vector<Case>{{1920, 1080, 360, 202},
                                           {100, 4000, 9, 360},
                                           {1, 2000, 1, 360},
                                           {2000, 1, 360, 1},
                                           {300, 200, 300, 200},
                                           {360, 360, 360, 360},
                                           {361, 361, 360, 360},
                                           {720, 1, 360, 1},
                                           {1, 1, 1, 1},
                                           {3840, 2160, 360, 202},
                                           // 360/550 rounds down in single precision, so the
                                           // longer side comes out one short.
                                           {550, 100, 359, 65},
                                           {100, 550, 65, 359}}) {
        auto [tw, th] = thumbnail_size(c.w, c.h);
        EXPECT_EQ(tw, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(th, c.th) << c.w << "x" << c.h;
    }
}

TEST(ScaleAreaAverage, UniformPictureStaysUniform) {
    Picture source = filled(1920, 1080, {10, 200, 31, 128});
    Picture thumb = scale_area_average(source, 360, 202);
    ASSERT_EQ(thumb.width, 360u);
    ASSERT_EQ(thumb.height, 202u);
    EXPECT_EQ(thumb, filled(360, 202, {10, 200, 31, 128}));
}

TEST(ScaleAreaAverage, BlackAndWhitePairAveragesToMidGrey) {
    Picture pair{2, 1, {0, 0, 0, 255, 255, 255, 255, 255}};
    EXPECT_EQ(scale_area_average(pair, 1, 1).rgba, (std::vector<uint8_t>{128, 128, 128, 255}));
    // Halves round up, each channel on its own.
    Picture tie{1, 2, {0, 1, 2, 0, 1, 2, 3, 255}};
    EXPECT_EQ(scale_area_average(tie, 1, 1).rgba, (std::vector<uint8_t>{1, 2, 3, 128}));
}

TEST(ScaleAreaAverage, PartlyCoveredPixelsCountByTheirFraction) {
    // Three pixels into two: each target pixel covers one and a half source pixels.
    Picture row{3, 1, {0, 90, 180, 255, 90, 180, 0, 255, 180, 0, 90, 0}};
    EXPECT_EQ(scale_area_average(row, 2, 1).rgba,
              (std::vector<uint8_t>{30, 120, 120, 255, 150, 60, 60, 85}));

    // A lone white centre pixel of a 3x3 picture gives each of the four target pixels a
    // quarter of its area: 255 × 0.25 / 2.25.
    Picture dot = filled(3, 3, {0, 0, 0, 255});
    for (int c = 0; c < 3; ++c) dot.rgba[4 * 4 + c] = 255;
    EXPECT_EQ(scale_area_average(dot, 2, 2), filled(2, 2, {28, 28, 28, 255}));
}

TEST(ScaleAreaAverage, MatchesDirectComputationForOddSizes) {
    struct Case {
        uint32_t w, h, tw, th;
    };
    for (const Case& c : std::vector<Case>{{37, 23, 10, 7}, {50, 3, 7, 2}, {5, 3, 7, 4}, {9, 9, 9, 9}, {13, 1, 1, 1}}) {
        Picture source = noise(c.w, c.h, c.w * 31 + c.tw);
        Picture scaled = scale_area_average(source, c.tw, c.th);
        ASSERT_EQ(scaled.rgba.size(), size_t{c.tw} * c.th * 4);
        for (uint32_t y = 0; y < c.th; ++y)
            for (uint32_t x = 0; x < c.tw; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    double want = reference_channel(source, c.tw, c.th, x, y, ch);
                    int got = scaled.rgba[(size_t{y} * c.tw + x) * 4 + ch];
                    EXPECT_LE(std::abs(got - want), 0.5 + 1e-9)
                        << c.w << "x" << c.h << " -> " << c.tw << "x" << c.th << " at " << x << "," << y;
                }
        if (c.w == c.tw && c.h == c.th) {
            EXPECT_EQ(scaled, source);
        }
    }
}

TEST(ScaleAreaAverage, MalformedSourceOrEmptyTargetGivesNothing) {
    Picture good = filled(4, 4, {1, 2, 3, 4});
    Picture bad = good;
    bad.rgba.pop_back();
    EXPECT_EQ(scale_area_average(bad, 2, 2), Picture{});
    EXPECT_EQ(scale_area_average(Picture{}, 2, 2), Picture{});
    EXPECT_EQ(scale_area_average(good, 0, 2), Picture{});
    EXPECT_EQ(scale_area_average(good, 2, 0), Picture{});
}

}  // namespace
}  // namespace fen

namespace fen {
namespace {

// Area averaging in whole numbers, the obvious way: in units of 1/(tw·th) of a source pixel,
// source pixel (i, j) covers [i·tw, (i+1)·tw) × [j·th, (j+1)·th) and target pixel (x, y)
// covers [x·w, (x+1)·w) × [y·h, (y+1)·h); the mean is rounded half up.
uint8_t exact_channel(const Picture& src, uint32_t tw, uint32_t th, uint32_t x, uint32_t y, int c) {
    const uint64_t w = src.width, h = src.height;
    const auto overlap = [](uint64_t a0, uint64_t a1, uint64_t b0, uint64_t b1) {
        return std::min(a1, b1) > std::max(a0, b0) ? std::min(a1, b1) - std::max(a0, b0) : 0;
    };
    uint64_t sum = 0;
    for (uint64_t j = y * h / th; j < std::min(h, ((y + 1) * h + th - 1) / th); ++j) {
        const uint64_t oy = overlap(j * th, (j + 1) * th, y * h, (y + 1) * h);
        for (uint64_t i = x * w / tw; i < std::min(w, ((x + 1) * w + tw - 1) / tw); ++i)
            sum += overlap(i * tw, (i + 1) * tw, x * w, (x + 1) * w) * oy * src.rgba[(j * w + i) * 4 + c];
    }
    return static_cast<uint8_t>((sum + w * h / 2) / (w * h));
}

TEST(ScaleAreaAverage, EveryChannelIsTheExactlyRoundedMeanAtThumbnailSizes) {
    struct Case {
        uint32_t w, h, tw, th;
    };
    // A full-HD screenshot's thumbnail, a tall one, odd sizes, and a source narrower than the
    // target in one direction.
    for (const Case& c : std::vector<Case>{{1920, 1080, 360, 202}, {100, 4000, 9, 360}, {721, 13, 360, 6},
                                           {37, 23, 10, 7}, {5, 300, 7, 40}, {2, 2, 1, 1}}) {
        const Picture source = noise(c.w, c.h, c.w + 7 * c.h);
        const Picture scaled = scale_area_average(source, c.tw, c.th);
        ASSERT_EQ(scaled.rgba.size(), size_t{c.tw} * c.th * 4);
        size_t wrong = 0;
        for (uint32_t y = 0; y < c.th; ++y)
            for (uint32_t x = 0; x < c.tw; ++x)
                for (int ch = 0; ch < 4; ++ch)
                    wrong += scaled.rgba[(size_t{y} * c.tw + x) * 4 + ch] !=
                             exact_channel(source, c.tw, c.th, x, y, ch);
        EXPECT_EQ(wrong, 0u) << c.w << "x" << c.h << " -> " << c.tw << "x" << c.th;
    }
}

}  // namespace
}  // namespace fen
