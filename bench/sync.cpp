// Applying another computer's history: 10,000 texts written by A into the sync folder, applied
// on B by one sync pass. The budget is a minute on 2 cores, and the pass must never hold the
// store lock longer than a capture does: every hold of the pass is timed (the longest and the
// 99th percentile), beside the holds of 1,000 captures on the same store right after; and a
// thread that takes the lock again and again during the pass reports the longest it had to
// wait, beside its longest wait for a second with no pass at all (the machine's own delays).
// The holds of A's pass that sends the 10,000 texts are timed as well.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture.hpp"
#include "laps.hpp"
#include "store/clip_ops.hpp"
#include "store/preview.hpp"
#include "store/store.hpp"
#include "sync/pass.hpp"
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

// The longest and the 99th percentile (nearest rank) of holds, in milliseconds.
struct Holds {
    std::vector<double> ms;
    double longest() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    double p99() const {
        if (ms.empty()) return 0;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(sorted.size())))];
    }
};

// Times the holds of the store lock taken by this thread, until cleared.
void time_holds_of_this_thread(fen::Locked<fen::Store>& store, Holds& holds) {
    store.observe_holds([&holds, thread = std::this_thread::get_id()](fen::Locked<fen::Store>::Hold held) {
        if (std::this_thread::get_id() == thread) holds.ms.push_back(Ms(held).count());
    });
}

// A's history, and its pass that writes all of it into the sync folder, its holds timed.
std::unique_ptr<fen::Locked<fen::Store>> write_history_of_a(const fs::path& dir, const fs::path& folder,
                                                           fen::Clock& clock, Holds& holds) {
    auto locked = std::make_unique<fen::Locked<fen::Store>>(open(dir / "a"));
    fen::Locked<fen::Store>& a = *locked;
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
    fen::SyncRuntime runtime;
    if (auto r = fen::sync_enable(a, clock, runtime, folder, kPassphrase); !r) throw std::runtime_error(r.error().text);
    time_holds_of_this_thread(a, holds);
    if (auto r = fen::sync_pass(a, clock, runtime); !r) throw std::runtime_error(r.error().text);
    a.observe_holds(nullptr);
    return locked;
}

void BM_SyncApply10kClips(benchmark::State& state) {
    fs::path dir = fs::temp_directory_path() / ("fennimar-bench-sync-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::path folder = dir / "Sync";
    fs::create_directories(folder);
    fen::Clock clock;
    Holds send_holds;
    auto a = write_history_of_a(dir, folder, clock, send_holds);
    int run = 0;
    fen::bench::Laps laps;
    double longest_wait = 0, slowest_capture = 0, idle_wait = 0;
    Holds pass_holds, capture_holds;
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
        auto probe = [&] {
            while (!done) {
                auto start = std::chrono::steady_clock::now();
                { auto store = b.lock(); }
                wait = std::max(wait, Ms(std::chrono::steady_clock::now() - start).count());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        std::thread idle(probe);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        done = true;
        idle.join();
        idle_wait = std::max(idle_wait, wait);
        done = false;
        wait = 0;
        time_holds_of_this_thread(b, pass_holds);
        std::thread prober(probe);
        state.ResumeTiming();

        auto lap = laps.start();
        auto applied = fen::sync_pass(b, clock, runtime);
        lap.stop();

        state.PauseTiming();
        done = true;
        prober.join();
        b.observe_holds(nullptr);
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
        time_holds_of_this_thread(b, capture_holds);
        for (int i = 0; i < 1000; ++i) {
            auto start = std::chrono::steady_clock::now();
            fen::capture_text(context, "a new copy on B, number " + std::to_string(i), std::nullopt);
            slowest_capture = std::max(slowest_capture, Ms(std::chrono::steady_clock::now() - start).count());
        }
        b.observe_holds(nullptr);
        fs::remove_all(data);
        state.ResumeTiming();
    }
    laps.report(state);
    state.counters["clips"] = static_cast<double>(clips);
    state.counters["pass_holds"] = static_cast<double>(pass_holds.ms.size());
    state.counters["pass_longest_hold_ms"] = pass_holds.longest();
    state.counters["pass_p99_hold_ms"] = pass_holds.p99();
    state.counters["send_longest_hold_ms"] = send_holds.longest();
    state.counters["send_p99_hold_ms"] = send_holds.p99();
    state.counters["capture_longest_hold_ms"] = capture_holds.longest();
    state.counters["capture_p99_hold_ms"] = capture_holds.p99();
    state.counters["longest_lock_wait_ms"] = longest_wait;
    state.counters["slowest_capture_ms"] = slowest_capture;
    state.counters["idle_lock_wait_ms"] = idle_wait;
    fs::remove_all(dir);
}
BENCHMARK(BM_SyncApply10kClips)->Unit(benchmark::kMillisecond)->Iterations(3);

// A's whole history cleared after B took it in: B applies the 10,000 deletions by one pass,
// each deletion zeroing its row and taking its words out of the full-text index.
void BM_SyncApply10kDeletions(benchmark::State& state) {
    fs::path dir = fs::temp_directory_path() / ("fennimar-bench-sync-deletions-" + std::to_string(::getpid()));
    fen::Clock clock;
    fen::bench::Laps laps;
    Holds pass_holds;
    int64_t left = -1;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dir);
        fs::path folder = dir / "Sync";
        fs::create_directories(folder);
        Holds send_holds;
        auto a = write_history_of_a(dir, folder, clock, send_holds);
        fen::Locked<fen::Store> b(open(dir / "b"));
        fen::SyncRuntime a_runtime, b_runtime;
        if (auto r = fen::sync_enable(b, clock, b_runtime, folder, kPassphrase); !r) {
            state.SkipWithError(r.error().text.c_str());
            break;
        }
        if (auto r = fen::sync_pass(b, clock, b_runtime); !r) {
            state.SkipWithError(r.error().text.c_str());
            break;
        }
        {
            auto store = a->lock();
            if (auto r = fen::clear_history(*store, true); !r) {
                state.SkipWithError(r.error().text.c_str());
                break;
            }
        }
        if (auto r = fen::sync_pass(*a, clock, a_runtime); !r) {
            state.SkipWithError(r.error().text.c_str());
            break;
        }
        time_holds_of_this_thread(b, pass_holds);
        state.ResumeTiming();

        auto lap = laps.start();
        auto applied = fen::sync_pass(b, clock, b_runtime);
        lap.stop();

        state.PauseTiming();
        b.observe_holds(nullptr);
        if (!applied) state.SkipWithError(applied.error().text.c_str());
        auto store = b.lock();
        auto count = store->db.prepare("SELECT COUNT(*) FROM clips");
        (void)count->step();
        left = count->int64(0);
        state.ResumeTiming();
    }
    laps.report(state);
    state.counters["clips_left"] = static_cast<double>(left);
    state.counters["pass_holds"] = static_cast<double>(pass_holds.ms.size());
    state.counters["pass_longest_hold_ms"] = pass_holds.longest();
    state.counters["pass_p99_hold_ms"] = pass_holds.p99();
    fs::remove_all(dir);
}
BENCHMARK(BM_SyncApply10kDeletions)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
