// Turning the vault on holds the store lock while it derives the key, seals every clip and
// picture, rebuilds the index and empties the log: captures and commands wait for all of
// it. The budget for a history of 10,000 texts and 100 pictures is 2 s.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "base/file.hpp"
#include "laps.hpp"
#include "capture/capture.hpp"
#include "capture/picture_capture.hpp"
#include "store/picture_files.hpp"
#include "store/png.hpp"
#include "store/store.hpp"
#include "store/thumbnail.hpp"
#include "store/vault_clean_up.hpp"
#include "vault/hash.hpp"
#include "vault_lifecycle/lifecycle.hpp"

namespace {

namespace fs = std::filesystem;

// Also the offset at which picture times begin in make_history, whatever number of texts that call
// makes.
constexpr int kTexts = 10000;
constexpr int kPictures = 100;
// A picture is 200 by 200 pixels of 4 bytes, so 160,000 bytes before it is encoded.
constexpr uint32_t kSide = 200;
constexpr int64_t kStart = 1'765'000'000'000;

// ?6 fills both created_at and used_at, so a row looks like a clip that was never used again after
// its capture. The cipher stays NULL because the text is stored in the open.
constexpr const char* kInsertText =
    "INSERT INTO clips(kind, text, preview, cipher, bytes, lines, hash, created_at, used_at, sensitive, source) "
    "VALUES ('text', ?1, ?2, NULL, ?3, ?4, ?5, ?6, ?6, 0, 'editor')";
// The image column takes the base name from which the names of the full picture and its thumbnail
// are both derived.
constexpr const char* kInsertPicture =
    "INSERT INTO clips(kind, text, preview, cipher, image, width, height, bytes, hash, created_at, used_at, source) "
    "VALUES ('image', NULL, ?1, NULL, ?2, ?3, ?4, ?5, ?6, ?7, ?7, NULL)";

// Sentences of mixed length, from a short word to a few paragraphs, all different.
std::string sample_text(int i) {
    static const char* words[] = {"clipboard", "history", "meeting", "invoice", "https://example.com/page",
                                  "the",       "quarterly", "report", "numbers", "lorem",  "ipsum", "dolor"};
    // The unsigned product wraps, which is well defined, so the same i gives the same text in each
    // run. For i = 0 the seed is 1 and the text gets 3 + 1 = 4 words; for i = 1 the seed is
    // 2654435762, its remainder by 97 is 13, and the text gets 16.
    uint32_t seed = static_cast<uint32_t>(i) * 2654435761u + 1;
    int count = 3 + static_cast<int>(seed % 97);
    // The leading number keeps the texts distinct even where the words after it agree, and so
    // gives each row its own content to hash.
    std::string text = std::to_string(i);
    for (int w = 0; w < count; ++w) {
        seed = seed * 1664525u + 1013904223u;
        // A line break replaces the space before each fifteenth word, so the longest text, 99
        // words, has 6 breaks.
        text += (w % 15 == 14) ? "\n" : " ";
        // The upper half of the seed picks the word, since the low bits of such a generator repeat
        // after short periods.
        text += words[(seed >> 16) % std::size(words)];
    }
    return text;
}

// A photo-like picture: gradients with grain, so that its PNG is not trivially small.
fen::Picture sample_picture(int i) {
    fen::Picture p{kSide, kSide, std::vector<uint8_t>(size_t{kSide} * kSide * 4)};
    uint32_t seed = static_cast<uint32_t>(i) + 7;
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            seed = seed * 1664525u + 1013904223u;
            uint8_t* px = &p.rgba[(size_t{y} * kSide + x) * 4];
            // The remainder 0 to 8 is shifted to a grain of -4 to 4, one value shared by the three
            // colours of a pixel.
            int grain = static_cast<int>((seed >> 16) % 9) - 4;
            // Without the clamp the cast would wrap: x = 0, i = 0 and grain -4 would give 252
            // instead of 0, and x = 199, i = 99 and grain 4 make 302, held at 255. Only red moves
            // with i.
            px[0] = static_cast<uint8_t>(std::clamp(int(x) + i + grain, 0, 255));
            px[1] = static_cast<uint8_t>(std::clamp(int(y) + grain, 0, 255));
            px[2] = static_cast<uint8_t>(std::clamp(int(x + y) / 2 + grain, 0, 255));
            px[3] = 255;
        }
    return p;
}

// Builds the history once, in one transaction, exactly as captures without a vault leave it.
fs::path make_history(const fs::path& dir, int texts = kTexts, int pictures = kPictures) {
    fs::path data = dir / "template";
    auto store = fen::open_store(data);
    if (!store) throw std::runtime_error(store.error().text);
    // A reference into the open store, which is closed when this function returns, so callers copy
    // or reopen a folder that nobody holds open.
    fen::Db& db = (*store)->db;
    (void)db.exec("BEGIN");
    // Prepared once and reset after each row, so that the SQL is not parsed again for each clip.
    auto text = db.prepare(kInsertText);
    for (int i = 0; i < texts; ++i) {
        std::string s = sample_text(i);
        text->bind(1, s)
            .bind(2, fen::make_preview(s, fen::kPreviewChars))
            .bind(3, static_cast<int64_t>(s.size()))
            .bind(4, static_cast<int64_t>(fen::count_lines(s)))
            .bind(5, fen::clip_hash('t', s, (*store)->key))
            .bind(6, kStart + i);
        if (!text->run()) throw std::runtime_error(db.error_text());
        (void)text->reset();
    }
    auto picture = db.prepare(kInsertPicture);
    for (int i = 0; i < pictures; ++i) {
        fen::Picture p = sample_picture(i);
        // Pictures come after the texts in time as long as no more than kTexts texts are made with
        // them; the call with 100,000 texts asks for no pictures.
        int64_t at = kStart + kTexts + i;
        // The hash is taken over the raw pixels, not the PNG, and with the store's own key, under
        // the tag 'i' where texts use 't'.
        std::string hash = fen::clip_hash('i', p.rgba, (*store)->key);
        std::string base = fen::picture_base_name(at, hash);
        auto full = fen::encode_png(p);
        auto [tw, th] = fen::thumbnail_size(p.width, p.height);
        auto thumb = fen::encode_png(fen::scale_area_average(p, tw, th));
        if (!full || !thumb) throw std::runtime_error("encoding failed");
        (void)fen::write_file_atomically((*store)->images / fen::picture_file_name(base, fen::PictureSize::Full), *full);
        (void)fen::write_file_atomically((*store)->images / fen::picture_file_name(base, fen::PictureSize::Thumbnail),
                                         *thumb);
        // The byte count is that of the full PNG, without the thumbnail.
        picture->bind(1, fen::picture_preview(p.width, p.height))
            .bind(2, base)
            .bind(3, int64_t{p.width})
            .bind(4, int64_t{p.height})
            .bind(5, static_cast<int64_t>(full->size()))
            .bind(6, hash)
            .bind(7, at);
        if (!picture->run()) throw std::runtime_error(db.error_text());
        (void)picture->reset();
    }
    (void)db.exec("COMMIT");
    return data;
}

// Enabling the vault changes the store for good, so each iteration works on its own copy of one
// template history. Copying, opening and removing happen with the timer paused, and the laps
// enclose the call to vault_enable alone.
void BM_VaultEnable(benchmark::State& state) {
    fs::path dir = fs::temp_directory_path() / ("fennimar-bench-vault-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::path history = make_history(dir);
    int run = 0;
    fen::bench::Laps laps;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path data = dir / ("run-" + std::to_string(run++));
        fs::copy(history, data, fs::copy_options::recursive);
        auto store = fen::open_store(data);
        if (!store) {
            state.SkipWithError(store.error().text.c_str());
            break;
        }
        state.ResumeTiming();

        auto lap = laps.start();
        auto r = fen::vault_enable(**store, "correct horse battery staple");
        lap.stop();

        state.PauseTiming();
        if (!r) state.SkipWithError(r.error().text.c_str());
        // This resets the pointer held inside the result, closing the store before its folder is
        // deleted. A failed run passes through here too, so its copy does not stay behind.
        store->reset();
        fs::remove_all(data);
        state.ResumeTiming();
    }
    laps.report(state);
    state.counters["clips"] = kTexts + kPictures;
    fs::remove_all(dir);
}
BENCHMARK(BM_VaultEnable)->Unit(benchmark::kMillisecond)->Iterations(10);

// What every open of a store with the vault on pays for the clean-up check (nothing pending):
// the open as a whole and the check alone, on an empty history and on 100,000 clips.
void BM_OpenWithTheVaultOn(benchmark::State& state) {
    const int texts = static_cast<int>(state.range(0));
    fs::path dir = fs::temp_directory_path() / ("fennimar-bench-open-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::path history = make_history(dir, texts, 0);
    {
        // The vault is turned on once, in a scope of its own, so that this store is closed before
        // the loop opens the same folder again.
        auto store = fen::open_store(history);
        if (!store || !fen::vault_enable(**store, "correct horse battery staple")) {
            state.SkipWithError("the vault could not be turned on");
            return;
        }
    }
    fen::bench::Laps check;
    for (auto _ : state) {
        // The open runs with the timer on: the benchmark's own time covers the open and the check
        // together, while the laps hold only the check.
        auto store = fen::open_store(history);
        if (!store) {
            state.SkipWithError(store.error().text.c_str());
            break;
        }
        auto lap = check.start();
        auto r = fen::finish_clean_up(**store);
        lap.stop();
        if (!r) state.SkipWithError(r.error().text.c_str());
        state.PauseTiming();
        // Closed by hand while the timer is paused; left to the end of the loop body, the close
        // would fall after ResumeTiming and be counted.
        store->reset();
        state.ResumeTiming();
    }
    check.report(state);
    state.counters["clips"] = texts;
    fs::remove_all(dir);
}
BENCHMARK(BM_OpenWithTheVaultOn)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
