// Applying another computer's history: 10,000 texts written by A into the sync folder, applied
// on B by one sync pass. The budget is a minute on 2 cores, and the pass must never hold the
// store lock longer than a capture does: a thread that takes the lock again and again meanwhile
// reports the longest it had to wait, beside the slowest of 1,000 captures and the longest
// wait of the same thread for a second with no pass at all (the machine's own delays).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "capture/capture.hpp"
#include "laps.hpp"
#include "store/preview.hpp"
#include "store/store.hpp"
#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "base/file.hpp"
#include "sync/pass.hpp"
#include "sync/sync_key.hpp"
#include "vault/hash.hpp"

namespace {

namespace fs = std::filesystem;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kTexts = 10000;
constexpr int64_t kStart = 1'765'000'000'000;
constexpr const char* kPassphrase = "correct horse battery staple";
constexpr const char* kInsertText =
    "INSERT INTO clips(kind, text, preview, cipher, bytes, lines, hash, created_at, used_at, sensitive, source) "
    "VALUES ('text', ?1, ?2, NULL, ?3, ?4, ?5, ?6, ?6, 0, 'editor')";

std::string sample_text(int i) {
    static const char* words[] = {"clipboard", "history", "meeting", "invoice", "https://example.com/page",
                                  "the",       "quarterly", "report", "numbers", "lorem",  "ipsum", "dolor"};
    uint32_t seed = static_cast<uint32_t>(i) * 2654435761u + 1;
    int count = 3 + static_cast<int>(seed % 97);
    std::string text = std::to_string(i);
    for (int w = 0; w < count; ++w) {
        seed = seed * 1664525u + 1013904223u;
        text += (w % 15 == 14) ? "\n" : " ";
        text += words[(seed >> 16) % std::size(words)];
    }
    return text;
}

std::unique_ptr<fen::Store> open(const fs::path& data) {
    auto store = fen::open_store(data);
    if (!store) throw std::runtime_error(store.error().text);
    return std::move(*store);
}

// A's history, and its pass that writes all of it into the sync folder; gives A's store.
std::unique_ptr<fen::Locked<fen::Store>> history_of_a(const fs::path& dir, const fs::path& folder, fen::Clock& clock,
                                                      fen::SyncRuntime& runtime) {
    auto locked = std::make_unique<fen::Locked<fen::Store>>(open(dir / "a"));
    auto& a = *locked;
    {
        auto store = a.lock();
        (void)store->db.exec("BEGIN");
        auto text = store->db.prepare(kInsertText);
        for (int i = 0; i < kTexts; ++i) {
            std::string s = sample_text(i);
            text->bind(1, s)
                .bind(2, fen::make_preview(s, fen::kPreviewChars))
                .bind(3, static_cast<int64_t>(s.size()))
                .bind(4, static_cast<int64_t>(fen::count_lines(s)))
                .bind(5, fen::clip_hash('t', s, store->key))
                .bind(6, kStart + i);
            if (!text->run()) throw std::runtime_error(store->db.error_text());
            (void)text->reset();
        }
        (void)store->db.exec("COMMIT");
    }
    if (auto r = fen::sync_enable(a, clock, runtime, folder, kPassphrase); !r) throw std::runtime_error(r.error().text);
    if (auto r = fen::sync_pass(a, clock, runtime); !r) throw std::runtime_error(r.error().text);
    return locked;
}

void write_history_of_a(const fs::path& dir, const fs::path& folder, fen::Clock& clock) {
    fen::SyncRuntime runtime;
    history_of_a(dir, folder, clock, runtime);
}

// Takes the store lock as a capture would, as often as it can, until `done`; gives the longest
// it had to wait.
double longest_lock_wait(fen::Locked<fen::Store>& store, const std::atomic<bool>& done) {
    double wait = 0;
    while (!done) {
        auto start = std::chrono::steady_clock::now();
        { auto held = store.lock(); }
        wait = std::max(wait, Ms(std::chrono::steady_clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return wait;
}

void BM_SyncApply10kClips(benchmark::State& state) {
    fs::path dir = fs::temp_directory_path() / ("fennimar-bench-sync-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::path folder = dir / "Sync";
    fs::create_directories(folder);
    fen::Clock clock;
    write_history_of_a(dir, folder, clock);
    int run = 0;
    fen::bench::Laps laps;
    double longest_wait = 0, slowest_capture = 0, idle_wait = 0;
    int64_t clips = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path data = dir / ("b-" + std::to_string(run++));
        fen::Locked<fen::Store> b(open(data));
        fen::SyncRuntime runtime;
        if (auto r = fen::sync_enable(b, clock, runtime, folder, kPassphrase); !r) {
            state.SkipWithError(r.error().text.c_str());
            break;
        }
        std::atomic<bool> done{false};
        double wait = 0;
        // Takes the store lock as a capture would, as often as it can, while the pass runs.
        auto probe = [&] { wait = longest_lock_wait(b, done); };
        std::thread idle(probe);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        done = true;
        idle.join();
        idle_wait = std::max(idle_wait, wait);
        done = false;
        wait = 0;
        std::thread prober(probe);
        state.ResumeTiming();

        auto lap = laps.start();
        auto applied = fen::sync_pass(b, clock, runtime);
        lap.stop();

        state.PauseTiming();
        done = true;
        prober.join();
        longest_wait = std::max(longest_wait, wait);
        if (!applied) state.SkipWithError(applied.error().text.c_str());
        {
            auto store = b.lock();
            auto count = store->db.prepare("SELECT COUNT(*) FROM clips");
            (void)count->step();
            clips = count->int64(0);
        }
        // A run of captures on the same store, each timed on its own: enough of them that some meet
        // the commits that copy the write-ahead log back into the database, as the pass does.
        fen::CaptureContext context{b, clock, [] {}, {}};
        for (int i = 0; i < 1000; ++i) {
            auto start = std::chrono::steady_clock::now();
            fen::capture_text(context, "a new copy on B, number " + std::to_string(i), std::nullopt);
            slowest_capture = std::max(slowest_capture, Ms(std::chrono::steady_clock::now() - start).count());
        }
        fs::remove_all(data);
        state.ResumeTiming();
    }
    laps.report(state);
    state.counters["clips"] = static_cast<double>(clips);
    state.counters["longest_lock_wait_ms"] = longest_wait;
    state.counters["slowest_capture_ms"] = slowest_capture;
    state.counters["idle_lock_wait_ms"] = idle_wait;
    fs::remove_all(dir);
}
BENCHMARK(BM_SyncApply10kClips)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string salt_of(const fs::path& folder) {
    auto bytes = fen::read_file(folder / fen::kFolderKeyFile);
    if (!bytes) throw std::runtime_error(bytes.error().text);
    auto json = nlohmann::json::parse(bytes->begin(), bytes->end());
    auto salt = fen::base64_decode(json["salt"].get<std::string>()).value_or(std::vector<uint8_t>{});
    return std::string(salt.begin(), salt.end());
}

// A computer with 10,000 texts, turned on at the same moment as another whose key won: the pass
// that moves it to the winning key (its records sealed again, a snapshot of everything under the
// new key, its old files dropped), with the same thread taking the store lock meanwhile.
void BM_SyncMoveToWinningKey10kClips(benchmark::State& state) {
    fs::path dir = fs::temp_directory_path() / ("fennimar-bench-sync-move-" + std::to_string(::getpid()));
    fen::Clock clock;
    fen::bench::Laps laps;
    double longest_wait = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dir);
        const fs::path folder = dir / "Sync";
        fs::create_directories(folder);
        fen::SyncRuntime runtime;
        auto a = history_of_a(dir, folder, clock, runtime);
        // Another computer's key file, made apart with the same passphrase, with a smaller salt.
        for (int i = 0;; ++i) {
            const fs::path other = dir / ("other-" + std::to_string(i));
            fs::create_directories(other);
            if (!fen::join_sync_folder(other, kPassphrase)) throw std::runtime_error("no key file made");
            if (salt_of(other) < salt_of(folder)) {
                fs::copy_file(other / fen::kFolderKeyFile, folder / "fennimar-sync.sync-conflict-20270103-101010-ABCDEFG.json");
                break;
            }
        }
        std::atomic<bool> done{false};
        double wait = 0;
        std::thread prober([&] { wait = longest_lock_wait(*a, done); });
        state.ResumeTiming();

        auto lap = laps.start();
        auto moved = fen::sync_pass(*a, clock, runtime);
        lap.stop();

        state.PauseTiming();
        done = true;
        prober.join();
        longest_wait = std::max(longest_wait, wait);
        if (!moved) state.SkipWithError(moved.error().text.c_str());
        a.reset();
        state.ResumeTiming();
    }
    laps.report(state);
    state.counters["longest_lock_wait_ms"] = longest_wait;
    fs::remove_all(dir);
}
BENCHMARK(BM_SyncMoveToWinningKey10kClips)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
