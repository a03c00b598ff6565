#pragma once
// The start-up trace: with FENNIMAR_TRACE_START=1 in the environment, each step of a start is
// written to standard error as one line
//
//     fennimar start: <ms since the process started> ms <step> (monotonic <CLOCK_MONOTONIC ms>)
//
// so that a slow start can be taken apart step by step, and a benchmark that noted the
// monotonic clock when it spawned the program can line the steps up with its own times. The
// process's start is the kernel's (whole clock ticks, usually 10 ms). Off, each call costs one
// test of a flag. Header only: the `fennimar` executable uses it before it loads the desktop.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace fen {
namespace start_trace_detail {

inline double clock_ms(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The process's start on the monotonic clock: its start time in /proc (clock ticks since boot)
// taken back from the boot-time clock to the monotonic one.
inline double process_start_monotonic_ms() {
    const double boot_now = clock_ms(CLOCK_BOOTTIME);
    const double mono_now = clock_ms(CLOCK_MONOTONIC);
    FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f) return mono_now;
    char buffer[1024] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = '\0';
    // Fields after the command name, which may hold spaces, start behind its closing bracket;
    // the start time is field 22, the 20th after it.
    const char* p = std::strrchr(buffer, ')');
    if (!p) return mono_now;
    for (int field = 0; field < 20 && p; ++field) p = std::strchr(p + 1, ' ');
    if (!p) return mono_now;
    const double ticks = std::strtod(p + 1, nullptr);
    return mono_now - (boot_now - ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK)));
}

struct State {
    bool on = false;
    double origin = 0;
    std::mutex lock;
    std::set<std::string> once;
};

inline State& state() {
    static State* s = [] {
        auto* made = new State;
        const char* value = std::getenv("FENNIMAR_TRACE_START");
        made->on = value && *value && std::strcmp(value, "0") != 0;
        if (made->on) made->origin = process_start_monotonic_ms();
        return made;
    }();
    return *s;
}

}  // namespace start_trace_detail

inline bool start_trace_on() {
    return start_trace_detail::state().on;
}

// The monotonic clock in milliseconds, the trace's time base.
inline double start_trace_now() {
    return start_trace_detail::clock_ms(CLOCK_MONOTONIC);
}

// Writes `step` as reached at `monotonic_ms` (by default now).
inline void start_trace(const std::string& step, double monotonic_ms = 0) {
    auto& s = start_trace_detail::state();
    if (!s.on) return;
    const double at = monotonic_ms > 0 ? monotonic_ms : start_trace_now();
    std::lock_guard<std::mutex> hold(s.lock);
    std::fprintf(stderr, "fennimar start: %8.1f ms %s (monotonic %.1f)\n", at - s.origin, step.c_str(), at);
    std::fflush(stderr);
}

// The same, only the first time `step` is reached.
inline void start_trace_once(const std::string& step, double monotonic_ms = 0) {
    auto& s = start_trace_detail::state();
    if (!s.on) return;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (!s.once.insert(step).second) return;
    }
    start_trace(step, monotonic_ms);
}

}  // namespace fen
