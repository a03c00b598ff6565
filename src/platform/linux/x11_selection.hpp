#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/x11.hpp"

#include "base/error.hpp"
#include "platform/clipboard.hpp"

namespace fen {

// What a selection owner sent for one target.
struct SelectionData {
    Atom type = None;
    int format = 8;  // 8, 16 or 32 bits per item
    // The items as the protocol carries them: bytes, or packed native 16/32-bit values.
    std::vector<uint8_t> bytes;
    // Whether the owner sent it in pieces (the INCR protocol).
    bool incremental = false;
    // Whether the content went on past the most that was asked for (Oversize::Cut): only the
    // first byte past that limit is here.
    bool cut = false;

    std::vector<Atom> atoms() const;
};

enum class ReadFailure {
    Refused,   // the owner answered that it cannot give this target (or there is no owner)
    NoAnswer,  // the owner did not answer within the wait
    TooLarge,  // more than the reader accepts
};

// Why a selection could not be read, and whether the owner is to blame for being silent.
using ReadResult = tl::expected<SelectionData, ReadFailure>;

// Reads selections into a property of a window of our own, a fresh window for every read: an
// owner that goes on sending after a read gave up on it (an incremental transfer) then writes
// to a window that is gone, never into the next read's answer. Not thread-safe: the caller
// serialises use of the display, which is the reader's alone (its events are all dropped).
class SelectionReader {
public:
    // `step_timeout` bounds each wait for the owner: the reply, and each piece of an INCR
    // transfer; `deadline` the whole read. `max_bytes` bounds the whole content.
    SelectionReader(Display* display, std::chrono::milliseconds step_timeout, std::chrono::milliseconds deadline,
                    size_t max_bytes);

    // Content over `max_bytes` (at most the reader's own) is refused or cut as `oversize`
    // says, having taken no more than one byte past it from the server.
    ReadResult read(Atom selection, Atom target);
    ReadResult read(Atom selection, Atom target, size_t max_bytes, Oversize oversize);

private:
    using SteadyTime = std::chrono::steady_clock::time_point;
    bool wait_for(XEvent& event, Atom target, int type, SteadyTime end);
    bool read_property(SelectionData& out, size_t max_bytes);

    Display* display_;
    Window window_ = None;  // the current read's
    Atom property_;
    Atom incr_;
    std::chrono::milliseconds step_timeout_;
    std::chrono::milliseconds deadline_;
    size_t max_bytes_;
};

}  // namespace fen
