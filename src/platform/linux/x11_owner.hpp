#pragma once
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/x11.hpp"

#include "base/error.hpp"
#include "platform/linux/x11_display.hpp"

namespace fen {

// One format we offer on the clipboard: the target's name and the bytes a requestor gets.
// Several targets may share one buffer.
struct Offer {
    std::string target;
    std::shared_ptr<const std::string> bytes;
};

// Owns CLIPBOARD and serves what it was given until another program takes the clipboard.
// Serving runs on a thread and connection of its own, so a slow or vanished requestor
// never holds up the caller; large contents go out in pieces (INCR).
class SelectionOwner {
public:
    // Owns the selection of that name: "CLIPBOARD", or "PRIMARY".
    static Result<std::unique_ptr<SelectionOwner>> start(const char* selection = "CLIPBOARD");
    ~SelectionOwner();
    SelectionOwner(const SelectionOwner&) = delete;
    SelectionOwner& operator=(const SelectionOwner&) = delete;

    // Takes the clipboard with these formats (TARGETS and TIMESTAMP are added); returns once
    // the server names our window as the owner.
    Status offer(std::vector<Offer> offers);
    // Whether we still own the clipboard, as far as the serving thread has heard.
    bool owns_clipboard() const { return owning_.load(); }

private:
    struct Request {
        std::vector<Offer> offers;
        std::promise<Status> done;
    };
    struct Transfer {
        Window requestor;
        Atom property;
        Atom type;
        std::shared_ptr<const std::string> bytes;
        size_t offset = 0;
        std::chrono::steady_clock::time_point last_step;
    };
    struct Served {
        Atom target;
        std::shared_ptr<const std::string> bytes;
    };

    SelectionOwner(DisplayPtr display, int wake_fd, const char* selection);
    void run();
    Status take_ownership(const std::vector<Offer>& offers);
    std::optional<Time> server_time();
    void handle(const XEvent& event);
    void serve(const XSelectionRequestEvent& request);
    bool answer(const XSelectionRequestEvent& request, Atom property);
    void step(const XPropertyEvent& event);
    void drop_stale_transfers();
    void forget_transfer(size_t index);

    DisplayPtr display_;
    Window window_;
    Atom clipboard_, targets_, timestamp_, incr_, time_probe_;
    size_t chunk_bytes_;
    int wake_fd_;

    // Touched by the serving thread only.
    std::vector<Served> served_;
    Time owned_since_ = CurrentTime;
    std::vector<Transfer> transfers_;

    std::mutex mutex_;
    std::vector<std::unique_ptr<Request>> requests_;  // waiting for the serving thread
    bool stopping_ = false;
    std::atomic<bool> owning_{false};
    std::thread thread_;
};

}  // namespace fen
