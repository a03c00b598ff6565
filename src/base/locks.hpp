#pragma once
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "base/error.hpp"

namespace fen {

// Lock order, everywhere in the program:
//   1. the store lock, then 2. the settings lock — never the other way round;
//   the slot lock is never held together with another lock.
// No code takes the store lock while it holds the settings lock or the slot lock.

constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

// A value behind a mutex. An exception that escapes while the guard is held marks the lock
// poisoned, and every later lock() fails with kPoisonedLock (the value may be half-changed).
template <class T>
class PoisonLock {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), exceptions_(other.exceptions_) {}
        Guard(const Guard&) = delete;
        ~Guard() {
            if (!owner_) return;
            if (std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
            owner_->mutex_.unlock();
        }
        T& operator*() { return owner_->value_; }
        T* operator->() { return &owner_->value_; }

    private:
        friend class PoisonLock;
        explicit Guard(PoisonLock* owner) : owner_(owner), exceptions_(std::uncaught_exceptions()) {}
        PoisonLock* owner_;
        int exceptions_;
    };

    explicit PoisonLock(T value = T{}) : value_(std::move(value)) {}

    Result<Guard> lock() {
        mutex_.lock();
        if (poisoned_) {
            mutex_.unlock();
            return fail(kPoisonedLock);
        }
        return Guard(this);
    }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
    T value_;
};

// A value behind a mutex that carries on after a failure inside: the next holder uses it
// without any check (the store keeps its own consistency through SQLite).
template <class T>
class Locked {
public:
    using Hold = std::chrono::steady_clock::duration;
    // Told how long each hold lasted, while the lock is still held; for the benchmarks.
    using HoldObserver = std::function<void(Hold)>;

    class Guard {
    public:
        Guard(Guard&& other) noexcept
            : lock_(std::move(other.lock_)),
              value_(other.value_),
              observer_(std::exchange(other.observer_, nullptr)),
              start_(other.start_) {}
        Guard(const Guard&) = delete;
        ~Guard() {
            if (observer_ && *observer_ && lock_.owns_lock()) {
                (*observer_)(std::chrono::steady_clock::now() - start_);
            }
        }
        T& operator*() { return value_; }
        T* operator->() { return &value_; }

    private:
        friend class Locked;
        Guard(std::mutex& m, T& value, const HoldObserver* observer)
            : lock_(m), value_(value), observer_(observer) {
            if (observer_ && *observer_) start_ = std::chrono::steady_clock::now();
        }
        std::unique_lock<std::mutex> lock_;
        T& value_;
        const HoldObserver* observer_;
        std::chrono::steady_clock::time_point start_{};
    };

    explicit Locked(std::unique_ptr<T> value) : value_(std::move(value)) {}
    Guard lock() { return Guard(mutex_, *value_, &observer_); }
    // Set before any other thread uses the lock, or cleared after they are done.
    void observe_holds(HoldObserver observer) { observer_ = std::move(observer); }

private:
    std::mutex mutex_;
    std::unique_ptr<T> value_;
    HoldObserver observer_;
};

}  // namespace fen
