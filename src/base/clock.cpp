#include "base/clock.hpp"

#include <chrono>
#include <ctime>
#include <string>

namespace fen {

int64_t Clock::now_ms() const {
    int64_t fixed = fixed_.load(std::memory_order_relaxed);
    if (fixed != kSystem) return fixed;
    auto since = std::chrono::system_clock::now().time_since_epoch();
    int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : ms;
}

void Clock::fix(std::optional<int64_t> ms) {
    fixed_.store(ms ? *ms : kSystem, std::memory_order_relaxed);
}

namespace {
bool to_tm(int64_t ms, std::tm& out) {
    // Floor division, so that moments before the epoch land in the right second.
    int64_t secs = ms / 1000 - ((ms % 1000) < 0 ? 1 : 0);
    std::time_t t = static_cast<std::time_t>(secs);
    return localtime_r(&t, &out) != nullptr;
}
}  // namespace

std::optional<LocalTime> local_time(int64_t ms) {
    std::tm tm{};
    if (!to_tm(ms, tm)) return std::nullopt;
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min,         tm.tm_sec,     tm.tm_wday};
}

std::string format_local(int64_t ms, const char* format) {
    std::tm tm{};
    if (!to_tm(ms, tm)) return {};
    char buf[128];
    size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

}  // namespace fen
