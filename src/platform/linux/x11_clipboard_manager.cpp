#include "platform/linux/x11_clipboard_manager.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace fen {
namespace {

// A program that asked us to keep its content waits for our answer; one that never comes
// would hold its quitting up until its own timeout.
constexpr auto kAnswerTimeout = std::chrono::seconds(2);

Bool is_own_property(Display*, XEvent* event, XPointer arg) {
    return event->type == PropertyNotify && event->xproperty.window == *reinterpret_cast<Window*>(arg);
}

}  // namespace

Result<std::unique_ptr<ClipboardManager>> ClipboardManager::start(std::function<void(Window)> asked) {
    auto display = open_display();
    if (!display) return tl::unexpected(display.error());
    const int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd < 0) return fail(errno_text(errno));
    return std::unique_ptr<ClipboardManager>(new ClipboardManager(std::move(*display), wake_fd, std::move(asked)));
}

ClipboardManager::ClipboardManager(DisplayPtr display, int wake_fd, std::function<void(Window)> asked)
    : display_(std::move(display)), wake_fd_(wake_fd), asked_(std::move(asked)) {
    Display* d = display_.get();
    window_ = create_message_window(d);
    manager_ = intern_atom(d, "CLIPBOARD_MANAGER");
    targets_ = intern_atom(d, "TARGETS");
    save_targets_ = intern_atom(d, "SAVE_TARGETS");
    timestamp_ = intern_atom(d, "TIMESTAMP");
    // Another manager keeps its place: taking the selection from it would leave two programs
    // that each think they keep the clipboard.
    if (XGetSelectionOwner(d, manager_) == None) {
        // The ownership's time comes from the server (an empty append to our own property).
        const Atom probe = intern_atom(d, "FENNIMAR_TIME");
        XChangeProperty(d, window_, probe, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        XIfEvent(d, &event, is_own_property, reinterpret_cast<XPointer>(&window_));
        owned_since_ = event.xproperty.time;
        XSetSelectionOwner(d, manager_, window_, owned_since_);
        managing_ = XGetSelectionOwner(d, manager_) == window_;
    }
    XFlush(d);
    thread_ = std::thread([this] { run(); });
}

ClipboardManager::~ClipboardManager() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    const uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
    thread_.join();
    close(wake_fd_);
}

void ClipboardManager::answer(bool kept) {
    {
        std::lock_guard lock(mutex_);
        answer_ = kept;
    }
    const uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
}

void ClipboardManager::run() {
    Display* d = display_.get();
    for (;;) {
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        if (XPending(d) == 0) poll(fds, 2, waiting_ ? 250 : -1);
        uint64_t count;
        while (::read(wake_fd_, &count, sizeof count) > 0) {
        }
        std::optional<bool> answer;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            answer.swap(answer_);
        }
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            handle(event);
        }
        if (waiting_ && (answer || std::chrono::steady_clock::now() - waiting_->since > kAnswerTimeout)) {
            reply(*waiting_, answer.value_or(false));
            waiting_.reset();
        }
        XFlush(d);
    }
    if (waiting_) reply(*waiting_, false);
    XFlush(d);
}

void ClipboardManager::handle(const XEvent& event) {
    Display* d = display_.get();
    if (event.type == SelectionClear && event.xselectionclear.selection == manager_) {
        managing_ = false;
        return;
    }
    if (event.type != SelectionRequest) return;
    const XSelectionRequestEvent& request = event.xselectionrequest;
    const Atom property = request.property == None ? request.target : request.property;
    Waiting asked{request.requestor, property, request.target, request.time, std::chrono::steady_clock::now()};
    if (request.selection != manager_ || !managing_) {
        reply(asked, false);
        return;
    }
    if (request.target == targets_) {
        const long atoms[] = {static_cast<long>(targets_), static_cast<long>(save_targets_),
                              static_cast<long>(timestamp_)};
        XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms), 3);
        reply(asked, true);
        return;
    }
    if (request.target == timestamp_) {
        const long time = static_cast<long>(owned_since_);
        XChangeProperty(d, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&time), 1);
        reply(asked, true);
        return;
    }
    if (request.target != save_targets_) {
        reply(asked, false);
        return;
    }
    // One program quits at a time; an earlier one still waiting is refused rather than kept
    // waiting behind the newer one.
    if (waiting_) reply(*waiting_, false);
    waiting_ = asked;
    if (asked_) asked_(asked.requestor);
}

void ClipboardManager::reply(const Waiting& waiting, bool success) {
    XEvent notify{};
    notify.xselection.type = SelectionNotify;
    notify.xselection.display = display_.get();
    notify.xselection.requestor = waiting.requestor;
    notify.xselection.selection = manager_;
    notify.xselection.target = waiting.target;
    notify.xselection.time = waiting.time;
    notify.xselection.property = success ? waiting.property : None;
    if (success && waiting.target == save_targets_) {
        // The convention answers SAVE_TARGETS with an empty property of type NULL.
        XChangeProperty(display_.get(), waiting.requestor, waiting.property, intern_atom(display_.get(), "NULL"), 32,
                        PropModeReplace, nullptr, 0);
    }
    XSendEvent(display_.get(), waiting.requestor, False, NoEventMask, &notify);
}

}  // namespace fen
