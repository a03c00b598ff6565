#pragma once
// Screenshot- and photo-like pictures for the benchmarks that encode, scale and store pictures.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <spng.h>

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

enum class Wallpaper { Photo, Flat };

// A desktop: a photo-like wallpaper (gradients with grain) or a flat one, two windows with
// title bars, flat panels and lines of text-like glyphs, a sidebar of icons and a task bar.
inline fen::Picture screenshot(uint32_t width, uint32_t height, Wallpaper wallpaper = Wallpaper::Photo) {
    fen::Picture p{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
    uint32_t seed = 7;
    auto rnd = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 16; };
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* px = &p.rgba[(size_t{y} * width + x) * 4];
            if (wallpaper == Wallpaper::Flat) {
                px[0] = 0x24, px[1] = 0x4B, px[2] = 0x7A, px[3] = 255;
                continue;
            }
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

// A photograph's worth of detail: smooth value noise over five octaves with a sky-like tint
// and sensor grain of ±2 in every channel, opaque. Another program's PNG of it (8-bit RGB at
// zlib level 6) takes about 1.7 MB.
inline fen::Picture photo(uint32_t width, uint32_t height) {
    auto hash = [](uint32_t x, uint32_t y, uint32_t s) {
        uint32_t v = x * 374761393u + y * 668265263u + s * 2246822519u;
        v = (v ^ (v >> 13)) * 1274126177u;
        return ((v ^ (v >> 16)) & 0xFFFF) / 65535.f;
    };
    auto noise = [&](float x, float y, uint32_t s) {
        int xi = static_cast<int>(x), yi = static_cast<int>(y);
        float fx = x - xi, fy = y - yi;
        fx = fx * fx * (3 - 2 * fx);
        fy = fy * fy * (3 - 2 * fy);
        float a = hash(xi, yi, s) + (hash(xi + 1, yi, s) - hash(xi, yi, s)) * fx;
        float b = hash(xi, yi + 1, s) + (hash(xi + 1, yi + 1, s) - hash(xi, yi + 1, s)) * fx;
        return a + (b - a) * fy;
    };
    fen::Picture p{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
    uint32_t seed = 7;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            float n = 0, amplitude = 1, frequency = 1 / 256.f;
            for (uint32_t octave = 0; octave < 5; ++octave, amplitude /= 2, frequency *= 2)
                n += amplitude * noise(x * frequency, y * frequency, octave);
            n /= 1.94f;
            seed = seed * 1664525u + 1013904223u;
            int grain = static_cast<int>((seed >> 16) % 5) - 2;
            float sky = static_cast<float>(y) / height;
            uint8_t* px = &p.rgba[(size_t{y} * width + x) * 4];
            px[0] = static_cast<uint8_t>(std::clamp(int(60 + 120 * n + 40 * sky) + grain, 0, 255));
            px[1] = static_cast<uint8_t>(std::clamp(int(80 + 100 * n + 20 * (1 - sky)) + grain, 0, 255));
            px[2] = static_cast<uint8_t>(std::clamp(int(50 + 90 * n + 80 * sky) + grain, 0, 255));
            px[3] = 255;
        }
    return p;
}

// The picture as another program offers it on the clipboard: an 8-bit RGB PNG (the alpha
// channel dropped) at libspng's default level and adaptive filtering.
inline std::vector<uint8_t> foreign_png(const fen::Picture& picture) {
    std::vector<uint8_t> rgb;
    rgb.reserve(picture.rgba.size() / 4 * 3);
    for (size_t i = 0; i < picture.rgba.size(); i += 4) rgb.insert(rgb.end(), &picture.rgba[i], &picture.rgba[i + 3]);
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{picture.width, picture.height, 8, SPNG_COLOR_TYPE_TRUECOLOR, 0, 0, 0};
    spng_set_ihdr(ctx, &ihdr);
    if (spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) std::abort();
    size_t size = 0;
    int error = 0;
    auto* buf = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
    std::vector<uint8_t> out(buf, buf + size);
    std::free(buf);
    spng_ctx_free(ctx);
    return out;
}

}  // namespace fen::bench
