#include "platform/linux/x11_selection.hpp"

#include <poll.h>

#include <algorithm>
#include <cstring>

#include "base/trace.hpp"
#include "platform/linux/x11_display.hpp"

namespace fen {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Items per XGetWindowProperty call, in 32-bit units (4 MB).
constexpr long kPropertyChunkUnits = 1 << 20;

struct Ours {
    Window window;
    Atom property;
};

Bool is_ours(Display*, XEvent* event, XPointer arg) {
    const auto* ours = reinterpret_cast<const Ours*>(arg);
    if (event->type == SelectionNotify) return event->xselection.requestor == ours->window;
    if (event->type == PropertyNotify)
        return event->xproperty.window == ours->window && event->xproperty.atom == ours->property;
    return False;
}

}  // namespace

std::vector<Atom> SelectionData::atoms() const {
    std::vector<Atom> out;
    if (format != 32) return out;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        uint32_t value;
        std::memcpy(&value, bytes.data() + at, 4);
        out.push_back(value);
    }
    return out;
}

SelectionReader::SelectionReader(Display* display, std::chrono::milliseconds step_timeout,
                                 std::chrono::milliseconds deadline, size_t max_bytes)
    : display_(display),
      property_(intern_atom(display, "FENNIMAR_SELECTION")),
      incr_(intern_atom(display, "INCR")),
      step_timeout_(step_timeout),
      deadline_(deadline),
      max_bytes_(max_bytes) {}

ReadResult SelectionReader::read(Atom selection, Atom target) {
    return read(selection, target, max_bytes_, Oversize::Refuse);
}

ReadResult SelectionReader::read(Atom selection, Atom target, size_t max_bytes, Oversize oversize) {
    max_bytes = std::min(max_bytes, max_bytes_);
    const auto too_large = [&](SelectionData& data) -> ReadResult {
        if (oversize == Oversize::Refuse) return tl::unexpected(ReadFailure::TooLarge);
        data.bytes.resize(std::min(data.bytes.size(), max_bytes + 1));
        data.cut = true;
        return std::move(data);
    };
    const SteadyTime end = SteadyClock::now() + deadline_;
    // Replies to an earlier read that gave up must not pass for this one's: they went to its
    // window, and whatever of them is queued goes now.
    XEvent stale;
    while (XPending(display_) > 0) XNextEvent(display_, &stale);
    struct ReadWindow {
        Display* display;
        Window& window;
        ~ReadWindow() {
            XDestroyWindow(display, window);
            XFlush(display);
            window = None;
        }
    } own{display_, window_ = create_message_window(display_)};

    XConvertSelection(display_, selection, target, property_, window_, CurrentTime);
    XEvent event;
    if (!wait_for(event, target, SelectionNotify, end)) return tl::unexpected(ReadFailure::NoAnswer);
    if (event.xselection.property == None) return tl::unexpected(ReadFailure::Refused);
    trace("selection-notify");

    SelectionData data;
    if (!read_property(data, max_bytes)) return tl::unexpected(ReadFailure::Refused);
    if (data.type != incr_) {
        if (data.bytes.size() > max_bytes) return too_large(data);
        return data;
    }

    // INCR: reading (and so deleting) the property above asked the owner for the first
    // piece; each piece arrives as a new value and deleting it asks for the next. An empty
    // piece ends the transfer.
    const auto announced = data.atoms();
    if (!announced.empty() && announced.front() > max_bytes && oversize == Oversize::Refuse)
        return tl::unexpected(ReadFailure::TooLarge);
    SelectionData whole;
    whole.incremental = true;
    for (;;) {
        // An owner that keeps sending, however slowly, is given up at the read's deadline.
        if (!wait_for(event, target, PropertyNotify, end)) return tl::unexpected(ReadFailure::NoAnswer);
        const size_t before = whole.bytes.size();
        if (!read_property(whole, max_bytes)) return tl::unexpected(ReadFailure::Refused);
        trace("incr-chunk", whole.bytes.size() - before);
        if (whole.bytes.size() > max_bytes) {
            XDeleteProperty(display_, window_, property_);
            return too_large(whole);
        }
        if (whole.bytes.size() == before) return whole;
    }
}

// Waits for our SelectionNotify about `target` (type SelectionNotify) or for a new value of
// our property (type PropertyNotify), dropping our other events on the way.
bool SelectionReader::wait_for(XEvent& event, Atom target, int type, SteadyTime end) {
    const auto deadline = std::min(SteadyClock::now() + step_timeout_, end);
    Ours ours{window_, property_};
    for (;;) {
        while (XCheckIfEvent(display_, &event, is_ours, reinterpret_cast<XPointer>(&ours))) {
            if (type == SelectionNotify && event.type == SelectionNotify && event.xselection.target == target)
                return true;
            if (type == PropertyNotify && event.type == PropertyNotify && event.xproperty.state == PropertyNewValue)
                return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) return false;
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()) + 1);
    }
}

// Reads our property whole, appends its items to `out` and deletes it. False when it is
// missing or unreadable. Past `max_bytes` in all, it asks the server for no more than the one
// 32-bit unit that holds the byte after the limit.
bool SelectionReader::read_property(SelectionData& out, size_t max_bytes) {
    long offset = 0;
    for (;;) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* items = nullptr;
        const size_t wanted = max_bytes + 1 - std::min(out.bytes.size(), max_bytes);
        const long units = std::min(kPropertyChunkUnits, static_cast<long>((wanted + 3) / 4));
        const int status = XGetWindowProperty(display_, window_, property_, offset, units, True,
                                              AnyPropertyType, &type, &format, &count, &after, &items);
        if (status != Success || type == None) {
            if (items) XFree(items);
            return false;
        }
        out.type = type;
        out.format = format;
        // Xlib hands 32-bit items as longs and 16-bit items as shorts; keep them packed.
        if (format == 8) {
            out.bytes.insert(out.bytes.end(), items, items + count);
        } else if (format == 16) {
            const auto* values = reinterpret_cast<const short*>(items);
            for (unsigned long i = 0; i < count; ++i) {
                const uint16_t v = static_cast<uint16_t>(values[i]);
                const auto* p = reinterpret_cast<const uint8_t*>(&v);
                out.bytes.insert(out.bytes.end(), p, p + 2);
            }
        } else if (format == 32) {
            const auto* values = reinterpret_cast<const long*>(items);
            for (unsigned long i = 0; i < count; ++i) {
                const uint32_t v = static_cast<uint32_t>(values[i]);
                const auto* p = reinterpret_cast<const uint8_t*>(&v);
                out.bytes.insert(out.bytes.end(), p, p + 4);
            }
        }
        if (items) XFree(items);
        if (after == 0) return true;
        if (out.bytes.size() > max_bytes) {
            XDeleteProperty(display_, window_, property_);
            return true;  // the caller sees the size and refuses it
        }
        offset += static_cast<long>(count * static_cast<unsigned long>(format) / 32);
    }
}

}  // namespace fen
