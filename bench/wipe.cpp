// What removing content costs on a history of 100,000 prose-like text clips, with everything
// that keeps the removed texts off the disk (the full-text index merged, the log emptied):
// - DeleteOneClip: "delete_clips" of one clip, as a user deletes one entry (kept for its undo);
//   the store lock is held for all of it, so captures and commands wait;
// - ClearHistory: "clear_history" with everything, and of the loose clips when a tenth of the
//   history is pinned; ClearHistoryVaultUnlocked the same with the vault on and unlocked (the
//   opened texts of the search in memory opened anew from the clips that stay);
// - ErasureStep: each step of the erasure that follows a deletion of one clip (the index merged
//   a bounded number of pages a step, the log copied back in steps of its own, then emptied),
//   the store lock held for one step at a time; "longest_ms" is the longest hold, "steps" their
//   number a deletion, "held_ms" the sum of the holds a deletion;
// - ErasureAfterClear: the same for the erasure that follows "clear_history" (Arg 1 everything,
//   0 the loose clips with a tenth pinned), which overwrites every page the clearing let fall free;
// - VaultEnable: turning the vault on, key derivation included.
// Each run of the clearing and of the vault starts from a fresh copy of the same history,
// written through to the disk as a history long in use is (else the first step that syncs the
// database file would wait for the whole copy to reach the disk).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "laps.hpp"
#include "prose.hpp"
#include "capture/capture.hpp"
#include "store/clip_delete.hpp"
#include "store/clip_ops.hpp"
#include "store/erasure.hpp"
#include "store/store.hpp"
#include "vault/hash.hpp"
#include "vault_lifecycle/lifecycle.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kClips = 100'000;
constexpr int64_t kStart = 1'765'000'000'000;

constexpr const char* kInsertText =
    "INSERT INTO clips(kind, text, preview, cipher, bytes, lines, hash, created_at, used_at, source) "
    "VALUES ('text', ?1, ?2, NULL, ?3, ?4, ?5, ?6, ?6, 'editor')";

// A folder holding the history's data folder, built once and closed, so that its copies start
// with the log folded into the database file as the program leaves it.
struct Template {
    fs::path dir;
    fs::path data;

    Template() {
        dir = fs::temp_directory_path() / ("fennimar-bench-wipe-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        data = dir / "template";
        auto store = fen::open_store(data);
        if (!store) throw std::runtime_error(store.error().text);
        fen::Db& db = (*store)->db;
        auto tx = fen::Transaction::begin(db);
        auto insert = db.prepare(kInsertText);
        if (!tx || !insert) throw std::runtime_error(db.error_text());
        uint32_t seed = 4242;
        for (int i = 0; i < kClips; ++i) {
            std::string text = std::to_string(i) + " " + fen::bench::clip_text(seed);
            insert->bind(1, text)
                .bind(2, fen::make_preview(text, fen::kPreviewChars))
                .bind(3, static_cast<int64_t>(text.size()))
                .bind(4, static_cast<int64_t>(fen::count_lines(text)))
                .bind(5, fen::clip_hash('t', text, (*store)->key))
                .bind(6, kStart + i);
            if (!insert->run() || !insert->reset()) throw std::runtime_error(db.error_text());
        }
        if (!tx->commit()) throw std::runtime_error(db.error_text());
    }
    ~Template() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // A fresh copy of the history, opened.
    std::unique_ptr<fen::Store> copy(const std::string& name) const {
        fs::path to = dir / name;
        fs::remove_all(to);
        fs::copy(data, to, fs::copy_options::recursive);
        for (const auto& entry : fs::recursive_directory_iterator(to)) {
            if (!entry.is_regular_file()) continue;
            int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::fsync(fd) != 0) throw std::runtime_error("the copy did not reach the disk");
            ::close(fd);
        }
        auto store = fen::open_store(to);
        if (!store) throw std::runtime_error(store.error().text);
        return std::move(*store);
    }
    void remove(const std::string& name) const {
        std::error_code ec;
        fs::remove_all(dir / name, ec);
    }
};

const Template& history() {
    static Template t;
    return t;
}

void BM_DeleteOneClip(benchmark::State& state) {
    auto store = history().copy("delete-one");
    fen::bench::Laps laps;
    int64_t k = 0;
    for (auto _ : state) {
        // Clips spread over the whole history, each deleted once.
        int64_t id = 1 + (k++ * 7919) % kClips;
        auto lap = laps.start();
        auto deleted = fen::delete_clip_rows(*store, {id}, kStart, fen::Undo::Yes);
        lap.stop();
        if (!deleted || *deleted != 1) state.SkipWithError("the clip was not deleted");
    }
    laps.report(state);
    state.counters["clips"] = kClips;
    store.reset();
    history().remove("delete-one");
}
BENCHMARK(BM_DeleteOneClip)->Unit(benchmark::kMillisecond)->Iterations(20);

// The holds of the store by the erasure's steps, one removal after another.
struct ErasureHolds {
    fen::bench::Laps laps;
    double longest = 0;
    double held = 0;
    int64_t removals = 0, steps = 0;

    // Every step of the erasure of what one removal left, as the erasure thread runs them.
    void run(benchmark::State& state, fen::Store& store, int64_t now) {
        ++removals;
        while (true) {
            auto start = std::chrono::steady_clock::now();
            auto step = fen::erase_step(store, now);
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (!step) {
                state.SkipWithError(step.error().text.c_str());
                return;
            }
            laps.add(std::chrono::duration_cast<fen::bench::Laps::Clock::duration>(
                std::chrono::duration<double, std::milli>(ms)));
            longest = std::max(longest, ms);
            held += ms;
            ++steps;
            if (step->state != fen::ErasureStep::State::More) return;
        }
    }
    void report(benchmark::State& state) {
        laps.report(state);
        const double n = static_cast<double>(std::max<int64_t>(1, removals));
        state.counters["clips"] = kClips;
        state.counters["longest_ms"] = longest;
        state.counters["steps"] = static_cast<double>(steps) / n;
        state.counters["held_ms"] = held / n;
    }
};

void BM_ErasureStep(benchmark::State& state) {
    auto store = history().copy("erasure");
    ErasureHolds holds;
    for (auto _ : state) {
        state.PauseTiming();
        int64_t id = 1 + (holds.removals * 7919) % kClips;
        auto deleted = fen::delete_clip_rows(*store, {id}, kStart, fen::Undo::Yes);
        if (!deleted || *deleted != 1) state.SkipWithError("the clip was not deleted");
        state.ResumeTiming();
        holds.run(state, *store, kStart + fen::kUndoMs);
    }
    holds.report(state);
    store.reset();
    history().remove("erasure");
}
BENCHMARK(BM_ErasureStep)->Unit(benchmark::kMillisecond)->Iterations(5);

// Arg 1: after a clearing of everything; 0: of the loose clips, with every tenth clip pinned.
void BM_ErasureAfterClear(benchmark::State& state) {
    const bool everything = state.range(0) == 1;
    ErasureHolds holds;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = history().copy("erasure-clear");
        if (!everything && !store->db.exec("UPDATE clips SET pinned = 1 WHERE id % 10 = 0")) {
            state.SkipWithError("the pins were not set");
        }
        auto removed = fen::clear_history(*store, everything);
        if (!removed || *removed != (everything ? kClips : kClips - kClips / 10)) {
            state.SkipWithError("the history was not cleared");
        }
        state.ResumeTiming();
        holds.run(state, *store, kStart);
        state.PauseTiming();
        store.reset();
        history().remove("erasure-clear");
        state.ResumeTiming();
    }
    holds.report(state);
}
BENCHMARK(BM_ErasureAfterClear)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

enum class Vault { Off, Unlocked };

// The vault turned on and unlocked, with the opened texts of the search in memory built, as a
// user's vault is once it has been open for a while.
void unlock_vault(benchmark::State& state, fen::Store& store) {
    if (auto r = fen::vault_enable(store, "correct horse battery staple"); !r) {
        state.SkipWithError(r.error().text.c_str());
        return;
    }
    while (true) {
        auto ready = store.opened.ready(store);
        if (!ready) {
            state.SkipWithError(ready.error().text.c_str());
            return;
        }
        if (*ready) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Arg 1: everything; 0: the loose clips, with every tenth clip pinned.
void time_clearing(benchmark::State& state, Vault vault) {
    const bool everything = state.range(0) == 1;
    fen::bench::Laps laps;
    int64_t expected = everything ? kClips : kClips - kClips / 10;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = history().copy("clear");
        if (!everything && !store->db.exec("UPDATE clips SET pinned = 1 WHERE id % 10 = 0")) {
            state.SkipWithError("the pins were not set");
        }
        if (vault == Vault::Unlocked) unlock_vault(state, *store);
        state.ResumeTiming();
        auto lap = laps.start();
        auto removed = fen::clear_history(*store, everything);
        lap.stop();
        state.PauseTiming();
        if (!removed || *removed != expected) state.SkipWithError("the history was not cleared");
        store.reset();
        history().remove("clear");
        state.ResumeTiming();
    }
    laps.report(state);
    state.counters["clips"] = kClips;
}
void BM_ClearHistory(benchmark::State& state) { time_clearing(state, Vault::Off); }
BENCHMARK(BM_ClearHistory)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_ClearHistoryVaultUnlocked(benchmark::State& state) { time_clearing(state, Vault::Unlocked); }
BENCHMARK(BM_ClearHistoryVaultUnlocked)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_VaultEnable(benchmark::State& state) {
    fen::bench::Laps laps;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = history().copy("vault");
        state.ResumeTiming();
        auto lap = laps.start();
        auto r = fen::vault_enable(*store, "correct horse battery staple");
        lap.stop();
        state.PauseTiming();
        if (!r) state.SkipWithError(r.error().text.c_str());
        store.reset();
        history().remove("vault");
        state.ResumeTiming();
    }
    laps.report(state);
}
BENCHMARK(BM_VaultEnable)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
