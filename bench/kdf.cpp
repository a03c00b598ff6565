#include <benchmark/benchmark.h>

#include <array>

#include "laps.hpp"
#include "vault/kdf.hpp"

// Unlocking runs one derivation under the store lock; at the costs of new records it should
// stay well under the time a user notices.
static void BM_DeriveKekDefaultCosts(benchmark::State& state) {
    std::array<uint8_t, fen::kSaltBytes> salt{};
    salt.fill(0x42);
    fen::bench::time_each(state, [&] {
        auto kek = fen::derive_kek("correct horse battery staple", salt, 19456, 2);
        if (!kek) state.SkipWithError(kek.error().text.c_str());
        benchmark::DoNotOptimize(kek);
    });
}
BENCHMARK(BM_DeriveKekDefaultCosts)->Unit(benchmark::kMillisecond)->Iterations(40);
