// What one capture costs on the watcher's thread, store lock held: a 1 KiB text into a history
// of 10,000 clips (budget 1 ms) and full-HD pictures, photo-like (budget 85 ms) and a flat
// screenshot (35 ms), each a new clip, so every run inserts a row and, for pictures, writes
// and syncs two files. The file writes are
// also measured alone, with and without the sync, to show what durability costs on this disk.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/sim_shell.hpp"
#include "base/file.hpp"
#include "platform/sim/sim_platform.hpp"
#include "laps.hpp"
#include "screenshot.hpp"
#include "capture/capture.hpp"
#include "capture/picture_capture.hpp"
#include "store/picture_files.hpp"
#include "store/png.hpp"
#include "store/thumbnail.hpp"
#include "store/vault_state.hpp"
#include "vault/hash.hpp"

namespace {

constexpr int kHistory = 10'000;

uint32_t next(uint32_t& seed) { return (seed = seed * 1664525u + 1013904223u) >> 8; }

// Prose-like words from a small vocabulary, about `bytes` long.
std::string words(uint32_t& seed, size_t bytes) {
    static const char* vocabulary[] = {"the",    "clipboard", "history", "keeps",  "every", "copied", "line",
                                       "while",  "search",    "finds",   "words",  "in",    "any",    "order",
                                       "meeting", "notes",    "budget",  "report", "draft", "review", "later"};
    std::string text;
    while (text.size() < bytes) {
        if (!text.empty()) text += (next(seed) % 12 == 0) ? '\n' : ' ';
        text += vocabulary[next(seed) % 21];
    }
    text.resize(bytes);
    return text;
}

// An App over a fresh data directory (removed at the end), with the system clock.
struct Fixture {
    std::filesystem::path dir;
    fen::Clock clock;
    fen::RecordingEvents events;
    fen::SimShell shell;
    fen::SimPlatform sim;
    std::unique_ptr<fen::App> app;

    Fixture() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "fennimar-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        auto store = fen::open_store(dir / "data");
        if (!store) std::abort();
        fen::Settings settings = fen::load_settings((*store)->db);
        app = std::make_unique<fen::App>(std::move(*store), settings, clock, events, shell, sim.platform());
    }
    ~Fixture() {
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Texts of 40 to 600 bytes as capture would store them, in one transaction.
    void fill_history(int count) {
        auto store = app->store.lock();
        auto tx = fen::Transaction::begin(store->db);
        auto insert = store->db.prepare(
            "INSERT INTO clips(kind, text, preview, bytes, lines, hash, created_at, used_at) "
            "VALUES ('text', ?1, ?2, ?3, ?4, ?5, ?6, ?6)");
        if (!tx || !insert) std::abort();
        uint32_t seed = 11;
        for (int i = 0; i < count; ++i) {
            std::string text = words(seed, 40 + next(seed) % 560);
            insert->bind(1, text)
                .bind(2, fen::make_preview(text, fen::kPreviewChars))
                .bind(3, static_cast<int64_t>(text.size()))
                .bind(4, static_cast<int64_t>(fen::count_lines(text)))
                .bind(5, fen::clip_hash('t', text, store->key))
                .bind(6, int64_t{1'700'000'000'000} + i);
            if (!insert->run() || !insert->reset()) std::abort();
        }
        if (!tx->commit()) std::abort();
    }

    void unlock() {
        auto store = app->store.lock();
        fen::Key key{};
        for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
        if (!fen::save_vault_record(store->db, fen::VaultRecord{"c2FsdHNhbHRzYWx0c2FsdA==", "AAAA", 19456, 2}))
            std::abort();
        store->key.fill(key);
    }
};

void BM_CaptureText1KiB(benchmark::State& state) {
    Fixture f;
    f.fill_history(kHistory);
    uint32_t seed = 5;
    const std::string body = words(seed, 1024);
    uint64_t n = 0;
    fen::bench::Laps laps;
    for (auto _ : state) {
        // A new text each time, so that every run inserts.
        std::string text = body;
        std::string tag = std::to_string(++n);
        text.replace(0, tag.size(), tag);
        auto lap = laps.start();
        if (fen::capture_text(*f.app, text, std::string("editor")) != fen::Outcome::Stored)
            state.SkipWithError("not stored");
    }
    laps.report(state);
    state.counters["history"] = kHistory;
}
BENCHMARK(BM_CaptureText1KiB)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// A full-HD picture stored as a new clip each time, from the picture handed over to the row
// committed: hash, full PNG (encoded, or the clipboard's own) and thumbnail side by side, two
// files written and synced, the row. The row and its files are removed between runs, outside
// the measurement, so the same picture is new again.
void capture_pictures(benchmark::State& state, const fen::Picture& picture, bool sealed = false) {
    Fixture f;
    if (sealed) f.unlock();
    const std::filesystem::path images = f.app->store.lock()->images;
    int64_t stored = 0;
    fen::bench::Laps laps;
    for (auto _ : state) {
        {
            auto lap = laps.start();
            if (fen::capture_picture(*f.app, picture, std::nullopt) != fen::Outcome::Stored)
                state.SkipWithError("not stored");
        }
        state.PauseTiming();
        {
            auto store = f.app->store.lock();
            auto bytes = store->db.prepare("SELECT bytes FROM clips");
            if (bytes && bytes->step().value_or(false)) stored = bytes->int64(0);
            if (!store->db.exec("DELETE FROM clips")) std::abort();
        }
        for (const auto& entry : std::filesystem::directory_iterator(images)) std::filesystem::remove(entry.path());
        state.ResumeTiming();
    }
    laps.report(state);
    state.counters["png_kb"] = double(stored) / 1024;
}

// As the X11 clipboard hands it over: decoded from another program's PNG, which comes along.
fen::Picture from_clipboard_png(const fen::Picture& picture) {
    return fen::decode_png(fen::bench::foreign_png(picture), fen::KeepPng::Yes).value();
}

void BM_CapturePhotoPng1920x1080(benchmark::State& state) {
    capture_pictures(state, from_clipboard_png(fen::bench::photo(1920, 1080)));
}
BENCHMARK(BM_CapturePhotoPng1920x1080)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_CaptureFlatPng1920x1080(benchmark::State& state) {
    capture_pictures(state, from_clipboard_png(fen::bench::screenshot(1920, 1080, fen::bench::Wallpaper::Flat)));
}
BENCHMARK(BM_CaptureFlatPng1920x1080)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_CapturePhotoPng1920x1080Sealed(benchmark::State& state) {
    capture_pictures(state, from_clipboard_png(fen::bench::photo(1920, 1080)), true);
}
BENCHMARK(BM_CapturePhotoPng1920x1080Sealed)->Unit(benchmark::kMillisecond)->Iterations(40);

// Pixels alone (a bitmap on the clipboard, or a PNG that could not be kept): encoded here.
void BM_CapturePhotoPixels1920x1080(benchmark::State& state) { capture_pictures(state, fen::bench::photo(1920, 1080)); }
BENCHMARK(BM_CapturePhotoPixels1920x1080)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_CaptureFlatPixels1920x1080(benchmark::State& state) {
    capture_pictures(state, fen::bench::screenshot(1920, 1080, fen::bench::Wallpaper::Flat));
}
BENCHMARK(BM_CaptureFlatPixels1920x1080)->Unit(benchmark::kMillisecond)->Iterations(40);

// The content hash alone: SHA-256 over the 8 MB of RGBA pixels.
void BM_HashScreenshot(benchmark::State& state) {
    const fen::Picture picture = fen::bench::screenshot(1920, 1080);
    fen::bench::time_each(state, [&] { benchmark::DoNotOptimize(fen::sha256_hex(picture.rgba)); });
}
BENCHMARK(BM_HashScreenshot)->Unit(benchmark::kMillisecond)->Iterations(60);

// The two picture files of a screenshot written as the capture writes them.
struct ScreenshotFiles {
    std::filesystem::path dir;
    std::vector<uint8_t> full, thumb;
    ScreenshotFiles() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "fennimar-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        fen::Picture picture = fen::bench::screenshot(1920, 1080);
        auto [tw, th] = fen::thumbnail_size(picture.width, picture.height);
        full = fen::encode_png(picture).value();
        thumb = fen::encode_png(fen::scale_area_average(picture, tw, th)).value();
    }
    ~ScreenshotFiles() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Writes the screenshot's two files under new names each time with `write`.
template <class Write>
void write_picture_files(benchmark::State& state, Write&& write) {
    ScreenshotFiles files;
    uint32_t n = 0;
    fen::bench::Laps laps;
    for (auto _ : state) {
        std::string base = std::to_string(++n);
        auto lap = laps.start();
        if (!write(files.dir / (base + ".png"), files.full) || !write(files.dir / (base + ".thumb.png"), files.thumb))
            state.SkipWithError("write failed");
    }
    laps.report(state);
    state.counters["png_kb"] = double(files.full.size()) / 1024;
}

void BM_WritePictureFilesSynced(benchmark::State& state) {
    write_picture_files(state, [](const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
        return fen::write_file_atomically(path, bytes).has_value();
    });
}
BENCHMARK(BM_WritePictureFilesSynced)->Unit(benchmark::kMillisecond)->Iterations(30);

// The same writes without fsync, for comparison only: what the sync itself costs.
void BM_WritePictureFilesUnsynced(benchmark::State& state) {
    write_picture_files(state, [](const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
        std::string tmp = path.string() + ".tmp";
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        if (fd >= 0) ::close(fd);
        return written && ::rename(tmp.c_str(), path.c_str()) == 0;
    });
}
BENCHMARK(BM_WritePictureFilesUnsynced)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
