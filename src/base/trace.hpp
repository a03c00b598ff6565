#pragma once
#include <cstdint>
#include <string_view>

namespace fen {

// A timeline of what one copy costs on its way to the history, for finding where the time
// goes. Off unless the environment variable FENNIMAR_TRACE is "1" when the program starts;
// then each step is one line on standard error:
//     fennimar-trace <milliseconds> <thread id> <thread CPU milliseconds> <step> [<number>]
// The milliseconds are CLOCK_MONOTONIC's, which every process of the machine shares, so a
// benchmark can measure each step from the moment it started the copying program; the thread's
// CPU time tells the work done from the waiting for a processor on a busy machine.
bool trace_on();
// One step, with an optional number (bytes, items); costs one branch while tracing is off.
void trace(std::string_view step);
void trace(std::string_view step, uint64_t number);

}  // namespace fen
