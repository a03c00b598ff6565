// What a picture copied by another program costs in the process once its PNG has arrived, for a
// flat full-HD screenshot (Arg 0) and a photo-like full-HD picture (Arg 1) as another program
// encodes them: the decoding alone; the decoding as the clipboard's readers do it, with the
// digest (on a thread of its own) and the thumbnail's pixels made alongside; the digest alone;
// and the thumbnail, scaled and encoded, as capture makes it when the decoder has not.
#include <benchmark/benchmark.h>

#include "laps.hpp"
#include "screenshot.hpp"
#include "store/png.hpp"
#include "store/thumbnail.hpp"
#include "vault/hash.hpp"

namespace {

const std::vector<uint8_t>& foreign(int64_t which) {
    static const std::vector<uint8_t> flat =
        fen::bench::foreign_png(fen::bench::screenshot(1920, 1080, fen::bench::Wallpaper::Flat));
    static const std::vector<uint8_t> photo = fen::bench::foreign_png(fen::bench::photo(1920, 1080));
    return which == 0 ? flat : photo;
}

void BM_Decode(benchmark::State& state) {
    const auto& png = foreign(state.range(0));
    fen::bench::time_each(state, [&] { benchmark::DoNotOptimize(fen::decode_png(png, fen::KeepPng::Yes)); });
    state.counters["png_kb"] = double(png.size()) / 1024;
}
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_DecodeAsTheClipboardDoes(benchmark::State& state) {
    const auto& png = foreign(state.range(0));
    fen::bench::time_each(state, [&] {
        benchmark::DoNotOptimize(fen::decode_png(png, fen::KeepPng::Yes, fen::Alongside::DigestAndThumbnail));
    });
}
BENCHMARK(BM_DecodeAsTheClipboardDoes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_Digest(benchmark::State& state) {
    const auto picture = fen::decode_png(foreign(state.range(0)));
    fen::bench::time_each(state, [&] { benchmark::DoNotOptimize(fen::sha256_hex(picture->rgba)); });
}
BENCHMARK(BM_Digest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_Thumbnail(benchmark::State& state) {
    const auto picture = fen::decode_png(foreign(state.range(0)));
    fen::bench::time_each(state, [&] {
        auto [tw, th] = fen::thumbnail_size(picture->width, picture->height);
        benchmark::DoNotOptimize(fen::encode_small_png(fen::scale_area_average(*picture, tw, th)));
    });
}
BENCHMARK(BM_Thumbnail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
