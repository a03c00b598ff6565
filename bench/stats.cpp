// What the sidebar's statistics cost on a big history: the "stats" command's work under the
// store lock at 10,000 and 100,000 clips of every kind, some pinned, a few of them captured
// today (budget 5 ms at 100,000).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "laps.hpp"
#include "store/stats.hpp"
#include "store/store.hpp"

namespace {

constexpr int64_t kNow = 1'765'000'000'000;
constexpr int64_t kDay = 86'400'000;

uint32_t next(uint32_t& seed) { return (seed = seed * 1664525u + 1013904223u) >> 8; }

// A store over a fresh directory (removed at the end) holding `count` clips: mostly texts and
// links, the other kinds fewer, one in forty pinned, spread over a year with the newest 200
// captured today.
struct History {
    std::filesystem::path dir;
    std::unique_ptr<fen::Store> store;

    explicit History(int count) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "fennimar-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        auto opened = fen::open_store(dir / "data");
        if (!opened) std::abort();
        store = std::move(*opened);
        static const char* kinds[] = {"text", "text", "text", "text", "link", "link", "code",
                                      "path", "email", "number", "color", "image"};
        auto tx = fen::Transaction::begin(store->db);
        auto insert = store->db.prepare(
            "INSERT INTO clips(kind, text, preview, bytes, hash, created_at, used_at, pinned) "
            "VALUES (?1, 'x', 'x', ?2, ?3, ?4, ?4, ?5)");
        if (!tx || !insert) std::abort();
        uint32_t seed = 3;
        for (int i = 0; i < count; ++i) {
            int64_t created = i >= count - 200 ? kNow - (count - i) * 1000 : kNow - kDay - next(seed) % (365 * kDay / 1000) * 1000;
            insert->bind(1, kinds[next(seed) % 12])
                .bind(2, int64_t{20 + next(seed) % 2000})
                .bind(3, "t:" + std::to_string(i))
                .bind(4, created)
                .bind(5, int64_t{next(seed) % 40 == 0});
            if (!insert->run() || !insert->reset()) std::abort();
        }
        if (!tx->commit()) std::abort();
    }
    ~History() {
        store.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_Stats(benchmark::State& state) {
    History history(static_cast<int>(state.range(0)));
    fen::bench::time_each(state, [&] {
        auto result = fen::stats(*history.store, kNow);
        if (!result) state.SkipWithError("stats failed");
        benchmark::DoNotOptimize(result);
    });
    state.counters["history"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_Stats)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
