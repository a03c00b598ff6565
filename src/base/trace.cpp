/*
 * Builds each trace line in a fixed stack buffer and hands it to standard error, past stdio's
 * buffering. Both trace overloads ask trace_on before any clock is read. The switch is read at the
 * first such call and then kept, so later changes to the environment have no effect.
 */
#include "base/trace.hpp"

#include <sys/syscall.h>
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

double ms_of(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void write_line(std::string_view step, std::optional<uint64_t> number) {
    const double ms = ms_of(CLOCK_MONOTONIC);
    const double cpu = ms_of(CLOCK_THREAD_CPUTIME_ID);
    const long thread = static_cast<long>(::syscall(SYS_gettid));
    char line[200];
    // A string_view need not end in a null byte, so the length goes along as the precision, capped
    // at 64 bytes.
    const int step_len = static_cast<int>(std::min<size_t>(step.size(), 64));
    int n = std::snprintf(line, sizeof line, "fennimar-trace %.3f %ld %.3f %.*s", ms, thread, cpu, step_len,
                          step.data());
    if (n > 0 && n < static_cast<int>(sizeof line) && number)
        n += std::snprintf(line + n, sizeof line - n, " %llu", static_cast<unsigned long long>(*number));
    if (n <= 0) return;
    // snprintf returns the length it wanted, which may exceed the buffer. Capping at 198 of 200
    // leaves room for the line feed, which takes the place of the terminating null.
    n = std::min<int>(n, sizeof line - 2);
    line[n++] = '\n';
    // One write per line, so lines from several threads never interleave.
    (void)!::write(STDERR_FILENO, line, static_cast<size_t>(n));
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
