#include "base/trace.hpp"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace fen {
namespace {

bool read_switch() {
    const char* value = std::getenv("FENNIMAR_TRACE");
    return value && std::strcmp(value, "1") == 0;
}

void write_line(std::string_view step, std::optional<uint64_t> number) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[160];
    const double ms = static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    const int step_len = static_cast<int>(std::min<size_t>(step.size(), 64));
    int n = number ? std::snprintf(line, sizeof line, "fennimar-trace %.3f %.*s %llu\n", ms, step_len, step.data(),
                                   static_cast<unsigned long long>(*number))
                   : std::snprintf(line, sizeof line, "fennimar-trace %.3f %.*s\n", ms, step_len, step.data());
    // One write per line, so lines from several threads never interleave.
    if (n > 0) (void)!::write(STDERR_FILENO, line, static_cast<size_t>(std::min<int>(n, sizeof line - 1)));
}

}  // namespace

bool trace_on() {
    static const bool on = read_switch();
    return on;
}

void trace(std::string_view step) {
    if (trace_on()) write_line(step, std::nullopt);
}

void trace(std::string_view step, uint64_t number) {
    if (trace_on()) write_line(step, number);
}

}  // namespace fen
