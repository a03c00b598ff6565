#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/x11.hpp"

#include "base/error.hpp"

namespace fen {

// What a selection owner sent for one target.
struct SelectionData {
    Atom type = None;
    int format = 8;  // 8, 16 or 32 bits per item
    // The items as the protocol carries them: bytes, or packed native 16/32-bit values.
    std::vector<uint8_t> bytes;
    // Whether the owner sent it in pieces (the INCR protocol).
    bool incremental = false;

    std::vector<Atom> atoms() const;
};

enum class ReadFailure {
    Refused,   // the owner answered that it cannot give this target (or there is no owner)
    NoAnswer,  // the owner did not answer within the wait
    TooLarge,  // more than the reader accepts
};

// Why a selection could not be read, and whether the owner is to blame for being silent.
using ReadResult = tl::expected<SelectionData, ReadFailure>;

// Reads selections through one window and one property of our own. Not thread-safe: the
// caller serialises use of the display. Events that are not replies to our requests stay
// queued for whoever else reads the display.
class SelectionReader {
public:
    // `step_timeout` bounds each wait for the owner: the reply, and each piece of an INCR
    // transfer. `max_bytes` bounds the whole content.
    SelectionReader(Display* display, Window window, std::chrono::milliseconds step_timeout, size_t max_bytes);

    ReadResult read(Atom selection, Atom target);

private:
    bool wait_for(XEvent& event, Atom target, int type);
    bool read_property(SelectionData& out);

    Display* display_;
    Window window_;
    Atom property_;
    Atom incr_;
    std::chrono::milliseconds step_timeout_;
    size_t max_bytes_;
};

}  // namespace fen
