#include "platform/linux/x11_owner.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/linux/x11.hpp"

#include <cerrno>

namespace fen {
namespace {

using SteadyClock = std::chrono::steady_clock;

// A requestor that stops fetching pieces for this long has gone away.
constexpr auto kTransferTimeout = std::chrono::seconds(5);
// How long the server may take to confirm the time and the ownership.
constexpr auto kServerTimeout = std::chrono::seconds(1);
constexpr auto kOfferTimeout = std::chrono::seconds(5);

// X times are 32-bit milliseconds that wrap; compare them as the server does.
bool earlier(Time a, Time b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)) < 0;
}

struct ProbeMatch {
    Window window;
    Atom atom;
};

Bool is_probe(Display*, XEvent* event, XPointer arg) {
    const auto* match = reinterpret_cast<const ProbeMatch*>(arg);
    return event->type == PropertyNotify && event->xproperty.window == match->window &&
           event->xproperty.atom == match->atom;
}

}  // namespace

Result<std::unique_ptr<SelectionOwner>> SelectionOwner::start(const char* selection) {
    auto display = open_display();
    if (!display) return tl::unexpected(display.error());
    const int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd < 0) return fail(errno_text(errno));
    return std::unique_ptr<SelectionOwner>(new SelectionOwner(std::move(*display), wake_fd, selection));
}

SelectionOwner::SelectionOwner(DisplayPtr display, int wake_fd, const char* selection)
    : display_(std::move(display)), wake_fd_(wake_fd) {
    Display* d = display_.get();
    window_ = create_message_window(d);
    clipboard_ = intern_atom(d, selection);
    targets_ = intern_atom(d, "TARGETS");
    timestamp_ = intern_atom(d, "TIMESTAMP");
    incr_ = intern_atom(d, "INCR");
    time_probe_ = intern_atom(d, "FENNIMAR_TIME");
    // Pieces stay well inside the smallest request every server accepts, with room for the
    // request's own header.
    chunk_bytes_ = static_cast<size_t>(XMaxRequestSize(d)) * 4 - 1024;
    XFlush(d);
    thread_ = std::thread([this] { run(); });
}

SelectionOwner::~SelectionOwner() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    const uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
    thread_.join();
    close(wake_fd_);
}

Status SelectionOwner::offer(std::vector<Offer> offers) {
    auto request = std::make_unique<Request>();
    request->offers = std::move(offers);
    auto done = request->done.get_future();
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
    }
    const uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
    if (done.wait_for(kOfferTimeout) != std::future_status::ready)
        return fail("The X server did not confirm the clipboard in time");
    return done.get();
}

void SelectionOwner::run() {
    Display* d = display_.get();
    for (;;) {
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        const int timeout_ms = transfers_.empty() ? -1 : 1000;
        if (XPending(d) == 0) poll(fds, 2, timeout_ms);

        uint64_t count;
        while (::read(wake_fd_, &count, sizeof count) > 0) {
        }
        std::vector<std::unique_ptr<Request>> requests;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            requests.swap(requests_);
        }
        for (auto& request : requests) request->done.set_value(take_ownership(request->offers));

        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            handle(event);
        }
        drop_stale_transfers();
        XFlush(d);
    }
    std::lock_guard lock(mutex_);
    for (auto& request : requests_) request->done.set_value(fail("The clipboard is closing"));
    requests_.clear();
}

Status SelectionOwner::take_ownership(const std::vector<Offer>& offers) {
    Display* d = display_.get();
    // Ownership is taken with a real server time, not CurrentTime, so that requests and
    // clears can be ordered against it.
    const auto time = server_time();
    if (!time) return fail("The X server did not answer");
    XSetSelectionOwner(d, clipboard_, window_, *time);
    if (XGetSelectionOwner(d, clipboard_) != window_) return fail("Another program kept the clipboard");

    served_.clear();
    for (const auto& offer : offers) served_.push_back({intern_atom(d, offer.target.c_str()), offer.bytes});
    owned_since_ = *time;
    owning_ = true;
    return {};
}

// The server's current time, from the notification of an empty append to a property of
// our window. Other events stay queued.
std::optional<Time> SelectionOwner::server_time() {
    Display* d = display_.get();
    XChangeProperty(d, window_, time_probe_, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
    XFlush(d);
    ProbeMatch match{window_, time_probe_};
    const auto deadline = SteadyClock::now() + kServerTimeout;
    XEvent event;
    while (!XCheckIfEvent(d, &event, is_probe, reinterpret_cast<XPointer>(&match))) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()) + 1);
    }
    return event.xproperty.time;
}

void SelectionOwner::handle(const XEvent& event) {
    switch (event.type) {
        case SelectionRequest:
            serve(event.xselectionrequest);
            break;
        case SelectionClear:
            // A clear may be older than our latest take-over; only the server knows.
            if (event.xselectionclear.selection == clipboard_ && XGetSelectionOwner(display_.get(), clipboard_) != window_) {
                served_.clear();
                owning_ = false;
            }
            break;
        case PropertyNotify:
            if (event.xproperty.state == PropertyDelete) step(event.xproperty);
            break;
        default:
            break;
    }
}

void SelectionOwner::serve(const XSelectionRequestEvent& request) {
    // Obsolete requestors name no property; the target's atom then serves as one.
    const Atom property = request.property == None ? request.target : request.property;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = request.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = answer(request, property) ? property : None;
    XSendEvent(display_.get(), request.requestor, False, NoEventMask, &reply);
}

// Puts the requested target on the requestor's property (or starts an INCR transfer);
// false when we cannot give it.
bool SelectionOwner::answer(const XSelectionRequestEvent& request, Atom property) {
    Display* d = display_.get();
    if (served_.empty() || request.selection != clipboard_ || request.owner != window_) return false;
    if (request.time != CurrentTime && earlier(request.time, owned_since_)) return false;

    if (request.target == targets_) {
        std::vector<long> atoms = {static_cast<long>(targets_), static_cast<long>(timestamp_)};
        for (const auto& served : served_) atoms.push_back(static_cast<long>(served.target));
        XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
        return true;
    }
    if (request.target == timestamp_) {
        const long time = static_cast<long>(owned_since_);
        XChangeProperty(d, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&time), 1);
        return true;
    }
    for (const auto& served : served_) {
        if (served.target != request.target) continue;
        const std::string& bytes = *served.bytes;
        if (bytes.size() <= chunk_bytes_) {
            XChangeProperty(d, request.requestor, property, served.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
            return true;
        }
        // Too large for one request: announce the size and send pieces each time the
        // requestor deletes the property. The transfer keeps its own reference to the bytes,
        // so it completes even when another program takes the clipboard meanwhile.
        XSelectInput(d, request.requestor, PropertyChangeMask);
        const long size = static_cast<long>(bytes.size());
        XChangeProperty(d, request.requestor, property, incr_, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        transfers_.push_back({request.requestor, property, served.target, served.bytes, 0, SteadyClock::now()});
        return true;
    }
    return false;
}

void SelectionOwner::step(const XPropertyEvent& event) {
    for (size_t i = 0; i < transfers_.size(); ++i) {
        Transfer& transfer = transfers_[i];
        if (transfer.requestor != event.window || transfer.property != event.atom) continue;
        const std::string& bytes = *transfer.bytes;
        const size_t size = std::min(chunk_bytes_, bytes.size() - transfer.offset);
        // The last piece is the empty one that ends the transfer.
        XChangeProperty(display_.get(), transfer.requestor, transfer.property, transfer.type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data() + transfer.offset), static_cast<int>(size));
        if (size == 0) {
            forget_transfer(i);
        } else {
            transfer.offset += size;
            transfer.last_step = SteadyClock::now();
        }
        return;
    }
}

void SelectionOwner::drop_stale_transfers() {
    const auto now = SteadyClock::now();
    for (size_t i = transfers_.size(); i-- > 0;)
        if (now - transfers_[i].last_step > kTransferTimeout) forget_transfer(i);
}

void SelectionOwner::forget_transfer(size_t index) {
    const Window requestor = transfers_[index].requestor;
    transfers_.erase(transfers_.begin() + static_cast<long>(index));
    for (const auto& other : transfers_)
        if (other.requestor == requestor) return;
    XSelectInput(display_.get(), requestor, NoEventMask);
}

}  // namespace fen
