// Times every operation of a benchmark's loop on its own, so that the report can give the median
// and the 95th percentile of single operations: the mean of a run hides the slow ones.
//
//   fen::bench::Laps laps;
//   for (auto _ : state) {
//       auto lap = laps.start();
//       ...the operation...
//   }
//   laps.report(state);
//
// A lap ends when `lap` goes out of scope (or at `lap.stop()`), so work after it in the loop
// body, such as cleaning up, can be left out by closing a block first.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace fen::bench {

class Laps {
public:
    using Clock = std::chrono::steady_clock;

    class Lap {
    public:
        explicit Lap(Laps& laps) : laps_(&laps), start_(Clock::now()) {}
        Lap(const Lap&) = delete;
        Lap& operator=(const Lap&) = delete;
        ~Lap() { stop(); }
        void stop() {
            if (laps_) laps_->add(Clock::now() - start_);
            laps_ = nullptr;
        }

    private:
        Laps* laps_;
        Clock::time_point start_;
    };

    [[nodiscard]] Lap start() { return Lap(*this); }

    void add(Clock::duration d) { ms_.push_back(std::chrono::duration<double, std::milli>(d).count()); }

    // Sets the counters "{name}_median_ms", "{name}_p95_ms" (nearest rank) and "{name}s".
    void report(benchmark::State& state, const std::string& name = "lap") const {
        if (ms_.empty()) return;
        std::vector<double> sorted = ms_;
        std::sort(sorted.begin(), sorted.end());
        auto rank = [&](double q) {
            size_t r = static_cast<size_t>(std::ceil(q * static_cast<double>(sorted.size())));
            return sorted[std::clamp<size_t>(r, 1, sorted.size()) - 1];
        };
        state.counters[name + "_median_ms"] = rank(0.5);
        state.counters[name + "_p95_ms"] = rank(0.95);
        state.counters[name + "s"] = static_cast<double>(sorted.size());
    }

private:
    std::vector<double> ms_;
};

// The common case: each pass of the loop is one operation.
template <class Op>
void time_each(benchmark::State& state, Op&& op) {
    Laps laps;
    for (auto _ : state) {
        auto lap = laps.start();
        op();
    }
    laps.report(state);
}

}  // namespace fen::bench
