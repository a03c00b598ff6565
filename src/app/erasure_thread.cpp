#include "app/erasure_thread.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "store/erasure.hpp"
#include "store/log_copy.hpp"
#include "store/store.hpp"

namespace fen {

namespace {

// Between two steps, so that a command or a capture waiting for the store goes first.
constexpr auto kBetweenSteps = std::chrono::milliseconds(4);
constexpr int64_t kLookEveryMs = 2'000;
constexpr int64_t kRetryMs = 1'000;

// The step's copy of the log, with a connection of its own and without the store lock. Whether
// it emptied the log; a copy that failed (a reader kept the log) comes again with a later step.
bool copy_log(LogCopier& copier, const ErasureStep& step) {
    auto copied = copier.copy(step.empty_log ? LogCopier::Copy::Empty : LogCopier::Copy::Passive);
    return copied && *copied && step.empty_log;
}

}  // namespace

void start_erasure(App& app) {
    std::thread([&app] {
        std::stop_source never;
        LogCopier copier = [&app] {
            auto store = app.store.lock();
            return LogCopier(database_file(store->data_dir), store->log_copies);
        }();
        while (true) {
            ErasureStep step;
            int64_t now = app.clock.now_ms();
            {
                auto store = app.store.lock();
                // Background work reports nothing: a failed step is tried again a little later.
                auto r = erase_step(*store, now, LogCopies::ByCaller);
                step = r ? *r : ErasureStep{ErasureStep::State::Waiting, now + kRetryMs};
            }
            if (step.state == ErasureStep::State::CopyLog) {
                if (copy_log(copier, step)) log_emptied(*app.store.lock(), step);
                std::this_thread::sleep_for(kBetweenSteps);
                continue;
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
