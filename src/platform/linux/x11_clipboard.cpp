#include "platform/linux/x11_clipboard.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/linux/x11.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/text.hpp"
#include "base/trace.hpp"
#include "platform/dib.hpp"
#include "platform/linux/process_name.hpp"
#include "store/png.hpp"

namespace fen {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Each wait for the owner (its reply, every piece of a transfer) is bounded by this.
constexpr auto kOwnerTimeout = std::chrono::milliseconds(1000);
// Contents above this are not read at all.
constexpr size_t kMaxContentBytes = 256u * 1024 * 1024;

bool contains(const std::vector<Atom>& list, Atom atom) {
    return atom != None && std::find(list.begin(), list.end(), atom) != list.end();
}

// Windows text ends at its first zero character; some X programs send one too.
std::string text_until_zero(const std::vector<uint8_t>& bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return std::string(bytes.begin(), end);
}

}  // namespace

Result<std::unique_ptr<X11Clipboard>> X11Clipboard::open() {
    auto display = open_display();
    if (!display) return tl::unexpected(display.error());
    auto read_display = open_display();
    if (!read_display) return tl::unexpected(read_display.error());
    Display* d = display->get();
    int event_base = 0, error_base = 0, major = 5, minor = 0;
    if (!XFixesQueryExtension(d, &event_base, &error_base) || !XFixesQueryVersion(d, &major, &minor))
        return fail("The X server lacks the XFixes extension");
    auto owner = SelectionOwner::start();
    if (!owner) return tl::unexpected(owner.error());
    const int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd < 0) return fail(errno_text(errno));
    return std::unique_ptr<X11Clipboard>(
        new X11Clipboard(std::move(*display), std::move(*read_display), event_base, wake_fd, std::move(*owner)));
}

X11Clipboard::X11Clipboard(DisplayPtr display, DisplayPtr read_display, int event_base, int wake_fd,
                           std::unique_ptr<SelectionOwner> owner)
    : display_(std::move(display)),
      xfixes_event_base_(event_base),
      read_display_(std::move(read_display)),
      targets_atom_(intern_atom(read_display_.get(), "TARGETS")),
      utf8_(intern_atom(read_display_.get(), "UTF8_STRING")),
      text_plain_utf8_(intern_atom(read_display_.get(), "text/plain;charset=utf-8")),
      png_(intern_atom(read_display_.get(), "image/png")),
      bmp_(intern_atom(read_display_.get(), "image/bmp")),
      reader_(read_display_.get(), kOwnerTimeout, kClipboardReadDeadline, kMaxContentBytes),
      wake_fd_(wake_fd),
      owner_(std::move(owner)) {
    Display* d = display_.get();
    clipboard_.atom = intern_atom(d, "CLIPBOARD");
    primary_.atom = XA_PRIMARY;
    for (const Atom selection : {clipboard_.atom, primary_.atom}) {
        XFixesSelectSelectionInput(d, DefaultRootWindow(d), selection,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
    }
    XSync(d, False);
    // Without a manager of ours, programs still get the clipboard back when an owner vanishes;
    // only the ones that ask to be kept would go unheard.
    auto manager = ClipboardManager::start([this](Window requestor) {
        save_requestor_ = requestor;
        save_asked_ = true;
        const uint64_t one = 1;
        (void)!::write(wake_fd_, &one, sizeof one);
    });
    if (manager) manager_ = std::move(*manager);
}

X11Clipboard::~X11Clipboard() {
    manager_.reset();
    owner_.reset();
    primary_owner_.reset();
    close(wake_fd_);
}

void X11Clipboard::pump() {
    Display* d = display_.get();
    const uint64_t before = clipboard_.changes;
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type != xfixes_event_base_ + XFixesSelectionNotify) continue;
        const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        const Atom selection = notify.selection;
        if (selection == clipboard_.atom) {
            ++clipboard_.changes;
            trace("owner-change");
            // Its window destroyed or its connection closed, or the selection given up: what
            // it offered is gone with it.
            owner_vanished_ = notify.subtype != XFixesSetSelectionOwnerNotify || notify.owner == None;
        }
        if (selection == primary_.atom) ++primary_.changes;
    }
    if (clipboard_.changes != before) {
        const uint64_t one = 1;
        (void)!::write(wake_fd_, &one, sizeof one);
    }
}

uint64_t X11Clipboard::sequence_number() {
    std::lock_guard lock(mutex_);
    pump();
    seen_ = clipboard_.changes;
    return clipboard_.changes;
}

void X11Clipboard::wait_for_change(std::chrono::milliseconds timeout) {
    const auto deadline = SteadyClock::now() + timeout;
    const int x_fd = ConnectionNumber(display_.get());
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            pump();
            if (clipboard_.changes != seen_) {
                seen_ = clipboard_.changes;
                return;
            }
            if (save_asked_) return;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) return;
        // Another thread may read the connection meanwhile; whatever it finds, its pump()
        // signals the wake descriptor, so a change is never left unnoticed in the queue.
        pollfd fds[2] = {{x_fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        poll(fds, 2, static_cast<int>(left.count()));
        uint64_t count;
        while (::read(wake_fd_, &count, sizeof count) > 0) {
        }
    }
}

uint64_t X11Clipboard::changes_of(Tracked& selection) {
    std::lock_guard lock(mutex_);
    pump();
    return selection.changes;
}

OwnerLeft X11Clipboard::take_owner_left() {
    if (save_asked_.exchange(false)) {
        std::unique_lock lock(mutex_);
        pump();
        owner_vanished_ = false;
        // A program that has taken the clipboard since keeps it: the one that asked no longer
        // owns what it asked to keep.
        const Window owner = XGetSelectionOwner(display_.get(), clipboard_.atom);
        if (owner == None || owner == save_requestor_.load()) return OwnerLeft::AsksToSave;
        lock.unlock();
        answer_save(false);
        return OwnerLeft::No;
    }
    std::lock_guard lock(mutex_);
    pump();
    if (!std::exchange(owner_vanished_, false)) return OwnerLeft::No;
    // Never the clipboard of a program that has taken it meanwhile.
    return XGetSelectionOwner(display_.get(), clipboard_.atom) == None ? OwnerLeft::Vanished : OwnerLeft::No;
}

void X11Clipboard::answer_save(bool kept) {
    if (manager_) manager_->answer(kept);
}

const std::vector<Atom>& X11Clipboard::targets(Tracked& selection, uint64_t change) {
    if (selection.targets_for != change) {
        auto data = read(selection, targets_atom_, change);
        selection.targets = data ? data->atoms() : std::vector<Atom>{};
        selection.targets_for = change;
        // The trace follows a copy to the history; the primary selection's reads are not part of it.
        if (&selection == &clipboard_) trace("targets", selection.targets.size());
    }
    return selection.targets;
}

ReadResult X11Clipboard::read(Tracked& selection, Atom target, uint64_t change, size_t max_bytes,
                              Oversize oversize) {
    if (selection.silent_owner == change) return tl::unexpected(ReadFailure::NoAnswer);
    auto data = reader_.read(selection.atom, target, max_bytes, oversize);
    if (!data && data.error() == ReadFailure::NoAnswer) selection.silent_owner = change;
    return data;
}

bool X11Clipboard::offers_format(std::string_view name) { return offers(clipboard_, name); }

bool X11Clipboard::offers(Tracked& selection, std::string_view name) {
    std::lock_guard reading(read_mutex_);
    const uint64_t change = changes_of(selection);
    Display* d = read_display_.get();
    const auto& list = targets(selection, change);
    const auto offered = [&](std::string_view target) {
        return contains(list, existing_atom(d, std::string(target).c_str()));
    };
    bool yes = offered(name);
    // X password managers mark their copies with the KDE hint instead of the Windows
    // formats; it asks the same of clipboard monitors.
    if (!yes && name == kExcludeFromMonitor) yes = offered(kPasswordManagerHint);
    return yes;
}

std::optional<std::string> X11Clipboard::read_text() { return text_of(clipboard_); }

std::optional<std::string> X11Clipboard::text_of(Tracked& selection) {
    std::lock_guard reading(read_mutex_);
    const uint64_t change = changes_of(selection);
    const auto& list = targets(selection, change);
    std::optional<std::string> text;
    for (const Atom target : {utf8_, text_plain_utf8_, Atom{XA_STRING}}) {
        // An owner that does not answer TARGETS may still give text when asked.
        if (!list.empty() && !contains(list, target)) continue;
        // A text too long to keep comes as its beginning, a byte past the limit: enough for the
        // pipeline to see that it is too long, without taking in all of it.
        auto data = read(selection, target, change, kMaxClipboardTextBytes, Oversize::Cut);
        if (!data) {
            if (data.error() == ReadFailure::NoAnswer) break;
            continue;
        }
        if (data->format != 8) continue;
        std::string raw = text_until_zero(data->bytes);
        text = target == XA_STRING ? latin1_to_utf8(raw) : make_valid_utf8(raw);
        break;
    }
    return text;
}

std::optional<Picture> X11Clipboard::read_picture() {
    std::lock_guard reading(read_mutex_);
    const uint64_t change = changes_of(clipboard_);
    const auto& list = targets(clipboard_, change);
    std::optional<Picture> picture;
    if (contains(list, png_)) {
        // A PNG that cannot be read or decoded means no picture; BMP is not tried then. The
        // PNG's own bytes come along, so that capture can store them instead of encoding again.
        trace("picture-asked");
        if (auto data = read(clipboard_, png_, change)) {
            trace("transfer-end", data->bytes.size());
            auto decoded = decode_png(data->bytes, KeepPng::Yes, Alongside::DigestAndThumbnail);
            if (decoded) picture = std::move(*decoded);
            trace("decoded");
        }
    } else if (contains(list, bmp_)) {
        if (auto data = read(clipboard_, bmp_, change)) picture = decode_bmp(data->bytes);
    }
    return picture;
}

std::vector<ClipFormat> X11Clipboard::read_formats() {
    std::lock_guard reading(read_mutex_);
    const uint64_t change = changes_of(clipboard_);
    const auto& list = targets(clipboard_, change);
    std::vector<ClipFormat> formats;
    for (const auto mime : kept_formats()) {
        const Atom target = existing_atom(read_display_.get(), std::string(mime).c_str());
        if (!contains(list, target)) continue;
        // A format too long to keep comes a byte past the limit, and is then left out.
        auto data = read(clipboard_, target, change, kMaxClipboardTextBytes, Oversize::Cut);
        if (!data) {
            if (data.error() == ReadFailure::NoAnswer) break;
            continue;
        }
        if (data->format != 8) continue;
        formats.push_back({std::string(mime), std::string(data->bytes.begin(), data->bytes.end())});
    }
    return formats;
}

std::optional<std::string> X11Clipboard::owner_program() { return owner_of(clipboard_); }

std::optional<std::string> X11Clipboard::owner_of(Tracked& selection) {
    std::lock_guard lock(mutex_);
    pump();
    const Window owner = XGetSelectionOwner(display_.get(), selection.atom);
    if (owner == None) return std::nullopt;
    const auto pid = window_pid(display_.get(), owner);
    pump();
    if (!pid) return std::nullopt;
    return process_file_name(*pid);
}

ReadResult X11Clipboard::read_target(std::string_view target) {
    std::lock_guard reading(read_mutex_);
    const uint64_t change = changes_of(clipboard_);
    return read(clipboard_, intern_atom(read_display_.get(), std::string(target).c_str()), change);
}

namespace {

// A text under every plain-text name (STRING in Latin-1, the others in UTF-8), then the kept
// formats beside it.
std::vector<Offer> text_offers(std::string_view text, std::span<const ClipFormat> formats) {
    auto utf8 = std::make_shared<const std::string>(text);
    auto latin1 = std::make_shared<const std::string>(utf8_to_latin1(text));
    std::vector<Offer> offers;
    for (const auto name : plain_text_formats()) offers.push_back({std::string(name), name == "STRING" ? latin1 : utf8});
    for (const auto& format : formats) offers.push_back({format.mime, std::make_shared<const std::string>(format.bytes)});
    return offers;
}

}  // namespace

Status X11Clipboard::write_text(std::string_view text, std::span<const ClipFormat> formats) {
    return owner_->offer(text_offers(text, formats));
}

Status X11Clipboard::write_primary_text(std::string_view text) {
    std::lock_guard lock(primary_mutex_);
    if (!primary_owner_) {
        auto owner = SelectionOwner::start("PRIMARY");
        if (!owner) return tl::unexpected(owner.error());
        primary_owner_ = std::move(*owner);
    }
    return primary_owner_->offer(text_offers(text, {}));
}

PrimarySelection* X11Clipboard::primary_selection() { return &primary_view_; }

uint64_t X11Clipboard::Primary::sequence_number() {
    std::lock_guard lock(clipboard_.mutex_);
    clipboard_.pump();
    return clipboard_.primary_.changes;
}

bool X11Clipboard::Primary::offers_format(std::string_view name) { return clipboard_.offers(clipboard_.primary_, name); }

std::optional<std::string> X11Clipboard::Primary::read_text() { return clipboard_.text_of(clipboard_.primary_); }

std::optional<std::string> X11Clipboard::Primary::owner_program() { return clipboard_.owner_of(clipboard_.primary_); }

Status X11Clipboard::write_picture(const Picture& picture, std::span<const ClipFormat> formats) {
    std::shared_ptr<const std::string> bytes;
    if (!picture.png.empty()) {
        bytes = std::make_shared<const std::string>(picture.png.begin(), picture.png.end());
    } else {
        auto png = encode_png(picture);
        if (!png) return tl::unexpected(png.error());
        bytes = std::make_shared<const std::string>(png->begin(), png->end());
    }
    std::vector<Offer> offers = {{"image/png", bytes}};
    for (const auto& format : formats) offers.push_back({format.mime, std::make_shared<const std::string>(format.bytes)});
    return owner_->offer(std::move(offers));
}

}  // namespace fen
