// What a screenshot capture costs on the watcher's thread: the full picture's PNG encoding
// plus the thumbnail's scaling and encoding. The budget for a full-HD screenshot is 80 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "laps.hpp"
#include "screenshot.hpp"
#include "store/png.hpp"
#include "store/thumbnail.hpp"

namespace {

using fen::bench::screenshot;

// The picture is built once, before the loop, so a lap holds only the two encodings and the
// scaling, run one after the other on this thread.
void BM_ScreenshotPngAndThumbnail(benchmark::State& state) {
    const fen::Picture picture = screenshot(1920, 1080);
    // Declared outside the lambda so that the sizes of the last pass are still there for the
    // counters after the loop.
    size_t full_bytes = 0, thumb_bytes = 0;
    fen::bench::time_each(state, [&] {
        auto full = fen::encode_png(picture);
        auto [tw, th] = fen::thumbnail_size(picture.width, picture.height);
        auto thumb = fen::encode_png(fen::scale_area_average(picture, tw, th));
        if (!full || !thumb) state.SkipWithError("encoding failed");
        full_bytes = full->size();
        thumb_bytes = thumb->size();
        benchmark::DoNotOptimize(full);
        benchmark::DoNotOptimize(thumb);
    });
    state.counters["png_kb"] = double(full_bytes) / 1024;
    state.counters["thumb_kb"] = double(thumb_bytes) / 1024;
}
// With 40 laps the nearest-rank median is the 20th fastest (0.5 × 40) and the 95th percentile the
// 38th (0.95 × 40), so the two slowest laps don't show.
BENCHMARK(BM_ScreenshotPngAndThumbnail)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_ScreenshotPng(benchmark::State& state) {
    const fen::Picture picture = screenshot(1920, 1080);
    fen::bench::time_each(state, [&] { benchmark::DoNotOptimize(fen::encode_png(picture)); });
}
BENCHMARK(BM_ScreenshotPng)->Unit(benchmark::kMillisecond)->Iterations(40);

// Scaling alone, without the PNG encoding that the benchmark of the same name in
// clipboard_picture.cpp includes, so the two figures can't be compared.
void BM_Thumbnail(benchmark::State& state) {
    const fen::Picture picture = screenshot(1920, 1080);
    fen::bench::time_each(state, [&] {
        auto [tw, th] = fen::thumbnail_size(picture.width, picture.height);
        benchmark::DoNotOptimize(fen::scale_area_average(picture, tw, th));
    });
}
BENCHMARK(BM_Thumbnail)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_DecodePng(benchmark::State& state) {
    // Encoded before the timing starts, so the laps hold decoding only.
    auto png = fen::encode_png(screenshot(1920, 1080));
    fen::bench::time_each(state, [&] { benchmark::DoNotOptimize(fen::decode_png(*png)); });
}
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
