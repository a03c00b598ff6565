#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace fen {

// Wakes a background thread that waits for work, so it need not poll. A notification given
// while the thread is busy is kept until its next wait.
class WorkSignal {
public:
    void notify() {
        {
            std::lock_guard lock(mutex_);
            pending_ = true;
        }
        wake_.notify_all();
    }

    // Waits until notified, stopped or `timeout` has passed; true when notified.
    bool wait_for(std::stop_token stop, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        bool notified = wake_.wait_for(lock, stop, timeout, [this] { return pending_; });
        pending_ = false;
        return notified;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any wake_;
    bool pending_ = false;
};

}  // namespace fen
