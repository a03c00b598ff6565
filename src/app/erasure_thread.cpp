#include "app/erasure_thread.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "store/erasure.hpp"

namespace fen {

namespace {

// Between two steps, so that a command or a capture waiting for the store goes first.
constexpr auto kBetweenSteps = std::chrono::milliseconds(4);
constexpr int64_t kLookEveryMs = 2'000;
constexpr int64_t kRetryMs = 1'000;

}  // namespace

void start_erasure(App& app) {
    std::thread([&app] {
        std::stop_source never;
        while (true) {
            ErasureStep step;
            int64_t now = app.clock.now_ms();
            {
                auto store = app.store.lock();
                // Background work reports nothing: a failed step is tried again a little later.
                auto r = erase_step(*store, now);
                step = r ? *r : ErasureStep{ErasureStep::State::Waiting, now + kRetryMs};
            }
            if (step.state == ErasureStep::State::More) {
                std::this_thread::sleep_for(kBetweenSteps);
                continue;
            }
            int64_t wait = step.state == ErasureStep::State::Waiting
                               ? std::clamp<int64_t>(step.wait_until - now, 10, kLookEveryMs)
                               : kLookEveryMs;
            app.erasure_work.wait_for(never.get_token(), std::chrono::milliseconds(wait));
        }
    }).detach();
}

}  // namespace fen
