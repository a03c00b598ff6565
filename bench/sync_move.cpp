// A computer with 10,000 texts that turned sync on at the same moment as another whose key won:
// the one pass that moves it to the winning key (its sync records sealed again a batch at a time,
// a snapshot of everything under the new key, its files under the old one dropped). Like any
// pass it must never hold the store lock longer than a capture does: a thread that takes the
// lock again and again meanwhile reports the longest it had to wait.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "laps.hpp"
#include "store/import.hpp"
#include "store/store.hpp"
#include "sync/pass.hpp"
#include "sync/sync_key.hpp"

namespace {

namespace fs = std::filesystem;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kTexts = 10000;
constexpr int64_t kStart = 1'765'000'000'000;
constexpr const char* kPassphrase = "correct horse battery staple";

// The history, brought in as an export file would be.
void fill(fen::Store& store) {
    nlohmann::json clips = nlohmann::json::array();
    for (int i = 0; i < kTexts; ++i) {
        clips.push_back({{"kind", "text"},
                         {"text", "text number " + std::to_string(i) + " of the quarterly report, copied once"},
                         {"createdAt", kStart + i}});
    }
    nlohmann::json file = {{"app", "Fennimar"}, {"version", 2}, {"clips", clips}};
    if (auto r = fen::import_export(store, file.dump(), kStart + kTexts); !r) throw std::runtime_error(r.error().text);
}

// When the folder's key file was made.
int64_t made_at(const fs::path& folder) {
    auto files = fen::read_folder_keys(folder);
    if (!files || files->empty()) throw std::runtime_error("no key file in the folder");
    return files->front().created;
}

void BM_SyncMoveToWinningKey10kClips(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("fennimar-bench-sync-move-" + std::to_string(::getpid()));
    fen::Clock clock;
    fen::bench::Laps laps;
    double longest_wait = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dir);
        const fs::path folder = dir / "Sync";
        fs::create_directories(folder);
        auto opened = fen::open_store(dir / "a");
        if (!opened) throw std::runtime_error(opened.error().text);
        fen::Locked<fen::Store> a(std::move(*opened));
        fill(*a.lock());
        fen::SyncRuntime runtime;
        if (auto r = fen::sync_enable(a, clock, runtime, folder, kPassphrase); !r) throw std::runtime_error(r.error().text);
        if (auto r = fen::sync_pass(a, clock, runtime); !r) throw std::runtime_error(r.error().text);
        // Another computer's key file, made apart with the same passphrase, a second earlier.
        const fs::path other = dir / "other";
        fs::create_directories(other);
        if (auto r = fen::join_sync_folder(other, kPassphrase, made_at(folder) - 1000); !r) {
            throw std::runtime_error(r.error().text);
        }
        fs::copy_file(other / fen::kFolderKeyFile, folder / "fennimar-sync.sync-conflict-20270103-101010-ABCDEFG.json");
        std::atomic<bool> done{false};
        double wait = 0;
        // Takes the store lock as a capture would, as often as it can, while the pass runs.
        std::thread prober([&] {
            while (!done) {
                auto start = std::chrono::steady_clock::now();
                { auto store = a.lock(); }
                wait = std::max(wait, Ms(std::chrono::steady_clock::now() - start).count());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        state.ResumeTiming();

        auto lap = laps.start();
        auto moved = fen::sync_pass(a, clock, runtime);
        lap.stop();

        state.PauseTiming();
        done = true;
        prober.join();
        longest_wait = std::max(longest_wait, wait);
        if (!moved) {
            state.SkipWithError(moved.error().text.c_str());
            break;
        }
        // The copy's key won: the folder's own file no longer opens with this computer's key.
        auto key = fen::load_local_sync_key(*a.lock());
        if (!key || fen::sync_key_opens_folder(folder, *key)) {
            state.SkipWithError("the pass did not move to the winning key");
            break;
        }
        state.ResumeTiming();
    }
    laps.report(state);
    state.counters["clips"] = kTexts;
    state.counters["longest_lock_wait_ms"] = longest_wait;
    fs::remove_all(dir);
}
BENCHMARK(BM_SyncMoveToWinningKey10kClips)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
