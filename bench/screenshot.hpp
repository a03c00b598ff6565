#pragma once
// A screenshot-like picture for the benchmarks that encode, scale and store pictures.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/picture.hpp"

namespace fen::bench {

inline void fill_rect(fen::Picture& p, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, uint32_t rgb) {
    for (uint32_t y = y0; y < std::min(p.height, y0 + h); ++y)
        for (uint32_t x = x0; x < std::min(p.width, x0 + w); ++x) {
            uint8_t* px = &p.rgba[(size_t{y} * p.width + x) * 4];
            px[0] = rgb >> 16;
            px[1] = rgb >> 8;
            px[2] = rgb;
            px[3] = 255;
        }
}

// A desktop: a photo-like wallpaper (gradients with grain), two windows with title bars,
// flat panels and lines of text-like glyphs, a sidebar of icons and a task bar.
inline fen::Picture screenshot(uint32_t width, uint32_t height) {
    fen::Picture p{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
    uint32_t seed = 7;
    auto rnd = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 16; };
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* px = &p.rgba[(size_t{y} * width + x) * 4];
            int grain = static_cast<int>(rnd() % 9) - 4;
            px[0] = static_cast<uint8_t>(std::clamp(40 + int(x * 120 / width) + grain, 0, 255));
            px[1] = static_cast<uint8_t>(std::clamp(60 + int(y * 100 / height) + grain, 0, 255));
            px[2] = static_cast<uint8_t>(std::clamp(140 + int((x + y) * 60 / (width + height)) + grain, 0, 255));
            px[3] = 255;
        }
    struct Window {
        uint32_t x, y, w, h;
    };
    for (Window win : {Window{120, 80, 1100, 760}, Window{900, 300, 900, 640}}) {
        fill_rect(p, win.x, win.y, win.w, win.h, 0xFAFAFA);
        fill_rect(p, win.x, win.y, win.w, 32, 0x2D2D30);
        fill_rect(p, win.x, win.y + 32, 220, win.h - 32, 0xECEEF1);
        for (uint32_t i = 0; i < 14; ++i) fill_rect(p, win.x + 16, win.y + 52 + i * 40, 24, 24, 0x3A7BD5 + i * 0x0A0300);
        // Lines of words: glyph-sized strokes of varying width on a white page.
        for (uint32_t line = 0; line * 22 + 60 < win.h - 20; ++line) {
            uint32_t x = win.x + 240, y = win.y + 60 + line * 22;
            uint32_t end = win.x + win.w - 30 - rnd() % 300;
            while (x < end) {
                uint32_t word = 3 + rnd() % 9;
                for (uint32_t c = 0; c < word && x < end; ++c) {
                    uint32_t glyph = 5 + rnd() % 4;
                    fill_rect(p, x, y + rnd() % 3, 1 + rnd() % 2, 11, 0x202124);
                    fill_rect(p, x + 1, y + 4, glyph - 2, 1 + rnd() % 2, 0x303134);
                    fill_rect(p, x + glyph - 2, y + 2, 1, 9, 0x202124);
                    x += glyph + 1;
                }
                x += 6;
            }
        }
    }
    fill_rect(p, 0, height - 48, width, 48, 0x1F1F1F);
    for (uint32_t i = 0; i < 12; ++i) fill_rect(p, 16 + i * 56, height - 40, 32, 32, 0x5599EE - i * 0x080808);
    return p;
}

}  // namespace fen::bench
