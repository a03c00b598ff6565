#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace fen {

// The one source of "now" for the back end: the system clock, unless a time has been
// fixed (tests and the headless bridge fix it so that time stamps are predictable).
class Clock {
public:
    // Whole milliseconds since the Unix epoch; 0 for a system clock before 1970.
    int64_t now_ms() const;
    // Fixes the time every reader sees; nullopt returns to the system clock.
    void fix(std::optional<int64_t> ms);

private:
    static constexpr int64_t kSystem = INT64_MIN;
    std::atomic<int64_t> fixed_{kSystem};
};

// Local calendar time for a moment, through the C library (honours TZ).
struct LocalTime {
    int year, month, day, hour, minute, second, weekday;  // month 1-12, weekday 0 = Sunday
};
std::optional<LocalTime> local_time(int64_t ms);

// strftime over the local time of a moment; the empty text when the conversion fails.
std::string format_local(int64_t ms, const char* format);

}  // namespace fen
