#include "platform/wayland/data_control_clipboard.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <span>
#include <thread>
#include <utility>

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include "base/text.hpp"
#include "base/trace.hpp"
#include "platform/dib.hpp"
#include "store/png.hpp"

namespace fen {
namespace {

// Each wait for the program that owns the selection, and the most we take from it.
constexpr auto kOwnerTimeout = std::chrono::milliseconds(1000);
constexpr size_t kMaxContentBytes = 256u * 1024 * 1024;

// Text types in the order we prefer them: UTF-8 first.
constexpr std::string_view kTextTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT",
                                           "STRING"};
constexpr std::string_view kPictureTypes[] = {"image/png", "image/bmp"};

// Reads a pipe to its end, giving up when the writer goes silent for kOwnerTimeout or when the
// whole read passes kClipboardReadDeadline. Past `max_bytes` it reads one byte more and stops:
// the content is then refused, or with Oversize::Cut given as those bytes.
std::optional<std::string> read_to_end(int fd, size_t max_bytes, Oversize oversize) {
    using SteadyClock = std::chrono::steady_clock;
    max_bytes = std::min(max_bytes, kMaxContentBytes);
    const auto end = SteadyClock::now() + kClipboardReadDeadline;
    std::string data;
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - SteadyClock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::min(left, kOwnerTimeout).count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        const size_t room = std::min(sizeof buffer, max_bytes + 1 - data.size());
        const ssize_t n = read(fd, buffer, room);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return data;
        if (data.empty()) trace("transfer-start");
        data.append(buffer, static_cast<size_t>(n));
        if (data.size() > max_bytes) {
            if (oversize == Oversize::Refuse) return std::nullopt;
            return data;
        }
    }
}

// Writes all of `bytes` to a reader's pipe and closes it, on a thread of its own, so that a
// reader that never reads holds up nothing else. A reader that goes away ends the write (EPIPE;
// SIGPIPE is blocked on this thread).
void write_out(int fd, std::shared_ptr<const std::string> bytes) {
    std::thread([fd, bytes = std::move(bytes)] {
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        size_t done = 0;
        while (done < bytes->size()) {
            const ssize_t n = write(fd, bytes->data() + done, bytes->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fd);
    }).detach();
}

}  // namespace

Result<std::unique_ptr<DataControlClipboard>> DataControlClipboard::open(WaylandConnection& connection) {
    std::unique_ptr<DataControlClipboard> clipboard(new DataControlClipboard(connection));
    clipboard->manager_ = static_cast<zwlr_data_control_manager_v1*>(
        connection.bind(&zwlr_data_control_manager_v1_interface, 2));
    if (!clipboard->manager_) return fail("the Wayland compositor does not let programs watch the clipboard (no data-control)");
    clipboard->version_ = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(clipboard->manager_));
    clipboard->seat_ = static_cast<wl_seat*>(connection.bind(&wl_seat_interface, 1));
    if (!clipboard->seat_) return fail("the Wayland compositor has no seat");
    static const zwlr_data_control_device_v1_listener listener{on_data_offer, on_selection, on_finished,
                                                               on_primary_selection};
    clipboard->device_ = zwlr_data_control_manager_v1_get_data_device(clipboard->manager_, clipboard->seat_);
    zwlr_data_control_device_v1_add_listener(clipboard->device_, &listener, clipboard.get());
    // The current selection arrives now, so the first poll sees what is on the clipboard.
    if (auto done = connection.roundtrip(); !done) return tl::unexpected(done.error());
    return clipboard;
}

DataControlClipboard::DataControlClipboard(WaylandConnection& connection) : connection_(connection) {}

DataControlClipboard::~DataControlClipboard() {
    connection_.locked([this] {
        for (auto& [proxy, offer] : offers_) zwlr_data_control_offer_v1_destroy(proxy);
        offers_.clear();
        for (auto& [proxy, source] : sources_) zwlr_data_control_source_v1_destroy(proxy);
        sources_.clear();
        if (device_) zwlr_data_control_device_v1_destroy(device_);
        if (manager_) zwlr_data_control_manager_v1_destroy(manager_);
        if (seat_) wl_seat_destroy(seat_);
    });
}

// --- Events, on the connection's thread --------------------------------------------------

void DataControlClipboard::on_data_offer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* proxy) {
    auto* self = static_cast<DataControlClipboard*>(data);
    static const zwlr_data_control_offer_v1_listener listener{on_offer_type};
    auto offer = std::make_unique<Offer>();
    offer->proxy = proxy;
    zwlr_data_control_offer_v1_add_listener(proxy, &listener, offer.get());
    self->offers_[proxy] = std::move(offer);
}

void DataControlClipboard::on_offer_type(void* data, zwlr_data_control_offer_v1*, const char* mime) {
    static_cast<Offer*>(data)->types.emplace_back(mime);
}

void DataControlClipboard::hold(Offer*& held, zwlr_data_control_offer_v1* proxy) {
    Offer* before = held;
    held = nullptr;
    if (proxy) {
        auto found = offers_.find(proxy);
        if (found != offers_.end()) held = found->second.get();
    }
    // The offer it replaces is done with, unless the other selection holds it too.
    if (!before || before == selection_ || before == primary_) return;
    zwlr_data_control_offer_v1_destroy(before->proxy);
    offers_.erase(before->proxy);
}

void DataControlClipboard::on_selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* proxy) {
    auto* self = static_cast<DataControlClipboard*>(data);
    const bool held = self->selection_ != nullptr;
    self->hold(self->selection_, proxy);
    {
        std::lock_guard lock(self->changes_mutex_);
        ++self->changes_;
        // The compositor empties the selection when the program that set it goes.
        self->owner_vanished_ = held && !proxy;
    }
    trace("owner-change");
    self->changed_.notify_all();
}

void DataControlClipboard::on_primary_selection(void* data, zwlr_data_control_device_v1*,
                                                zwlr_data_control_offer_v1* proxy) {
    // Counted, never waited for: a drag changes the selection dozens of times a second.
    auto* self = static_cast<DataControlClipboard*>(data);
    self->hold(self->primary_, proxy);
    ++self->primary_changes_;
}

void DataControlClipboard::on_finished(void* data, zwlr_data_control_device_v1*) {
    auto* self = static_cast<DataControlClipboard*>(data);
    self->device_gone_ = true;
    self->changed_.notify_all();
}

void DataControlClipboard::on_send(void* data, zwlr_data_control_source_v1*, const char* mime, int32_t fd) {
    auto* source = static_cast<Source*>(data);
    auto found = source->contents.find(std::string_view(mime));
    if (found == source->contents.end()) {
        close(fd);
        return;
    }
    write_out(fd, found->second);
}

void DataControlClipboard::on_cancelled(void* data, zwlr_data_control_source_v1* proxy) {
    // Another program's selection replaced ours.
    auto* source = static_cast<Source*>(data);
    DataControlClipboard* self = source->owner;
    zwlr_data_control_source_v1_destroy(proxy);
    self->sources_.erase(proxy);
}

// --- ClipboardService --------------------------------------------------------------------

uint64_t DataControlClipboard::sequence_number() {
    std::lock_guard lock(changes_mutex_);
    seen_ = changes_;
    return changes_;
}

void DataControlClipboard::wait_for_change(std::chrono::milliseconds timeout) {
    std::unique_lock lock(changes_mutex_);
    changed_.wait_for(lock, timeout, [this] { return changes_ != seen_; });
}

OwnerLeft DataControlClipboard::take_owner_left() {
    bool vanished = false;
    {
        std::lock_guard lock(changes_mutex_);
        vanished = std::exchange(owner_vanished_, false);
    }
    if (!vanished) return OwnerLeft::No;
    // Never the selection of a program that has set one meanwhile.
    bool empty = false;
    connection_.locked([&] { empty = selection_ == nullptr; });
    return empty ? OwnerLeft::Vanished : OwnerLeft::No;
}

// Wayland programs do not ask before they go; the compositor only empties the selection.
void DataControlClipboard::answer_save(bool) {}

std::optional<std::string> DataControlClipboard::offered_type(std::span<const std::string_view> wanted,
                                                             Selection selection) const {
    const Offer* offer = current(selection);
    if (!offer) return std::nullopt;
    for (std::string_view type : wanted) {
        if (std::find(offer->types.begin(), offer->types.end(), type) != offer->types.end()) {
            return std::string(type);
        }
    }
    return std::nullopt;
}

bool DataControlClipboard::offers_format(std::string_view name) { return offers(name, Selection::Clipboard); }

bool DataControlClipboard::offers(std::string_view name, Selection selection) {
    bool yes = false;
    connection_.locked([&] {
        yes = offered_type(std::span(&name, 1), selection).has_value();
        // Password managers on Linux mark their copies with the KDE hint instead of the
        // Windows formats; it asks the same of clipboard monitors.
        if (!yes && name == kExcludeFromMonitor) {
            yes = offered_type(std::span(&kPasswordManagerHint, 1), selection).has_value();
        }
    });
    return yes;
}

std::optional<std::string> DataControlClipboard::receive(const std::string& mime, Selection selection,
                                                         size_t max_bytes, Oversize oversize) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    bool asked = false;
    connection_.locked([&] {
        const Offer* offer = current(selection);
        if (!offer) return;
        zwlr_data_control_offer_v1_receive(offer->proxy, mime.c_str(), fds[1]);
        asked = true;
    });
    // The compositor has its copy of the write end once the request went out.
    close(fds[1]);
    std::optional<std::string> data;
    if (asked) data = read_to_end(fds[0], max_bytes, oversize);
    close(fds[0]);
    return data;
}

std::optional<std::string> DataControlClipboard::read_type(std::string_view mime) {
    return receive(std::string(mime));
}

std::optional<std::string> DataControlClipboard::read_text() { return text_of(Selection::Clipboard); }

std::optional<std::string> DataControlClipboard::text_of(Selection selection) {
    std::optional<std::string> type;
    connection_.locked([&] { type = offered_type(kTextTypes, selection); });
    if (!type) return std::nullopt;
    // A text too long to keep comes as its beginning, a byte past the limit: enough for the
    // pipeline to see that it is too long, without taking in all of it.
    auto data = receive(*type, selection, kMaxClipboardTextBytes, Oversize::Cut);
    if (!data) return std::nullopt;
    // Like X11's text targets, a text ends at its first NUL.
    if (auto nul = data->find('\0'); nul != std::string::npos) data->resize(nul);
    return make_valid_utf8(*data);
}

std::optional<Picture> DataControlClipboard::read_picture() {
    std::optional<std::string> type;
    connection_.locked([&] { type = offered_type(kPictureTypes); });
    if (!type) return std::nullopt;
    trace("picture-asked");
    auto data = receive(*type);
    if (!data) return std::nullopt;
    trace("transfer-end", data->size());
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data->data()), data->size());
    if (*type == "image/png") {
        // The PNG's own bytes come along, so that capture can store them instead of encoding again.
        auto decoded = decode_png(bytes, KeepPng::Yes, Alongside::DigestAndThumbnail);
        trace("decoded");
        if (!decoded) return std::nullopt;
        return std::move(*decoded);
    }
    return decode_bmp(bytes);
}

std::optional<std::string> DataControlClipboard::owner_program() {
    return std::nullopt;
}

Status DataControlClipboard::offer(Contents contents, Selection selection) {
    bool offered = false;
    connection_.locked([&] {
        if (device_gone_) return;
        if (selection == Selection::Primary && version_ < 2) return;
        auto source = std::make_unique<Source>();
        source->owner = this;
        source->proxy = zwlr_data_control_manager_v1_create_data_source(manager_);
        source->contents = std::move(contents);
        static const zwlr_data_control_source_v1_listener listener{on_send, on_cancelled};
        zwlr_data_control_source_v1_add_listener(source->proxy, &listener, source.get());
        for (const auto& [type, bytes] : source->contents) zwlr_data_control_source_v1_offer(source->proxy, type.c_str());
        if (selection == Selection::Primary) {
            zwlr_data_control_device_v1_set_primary_selection(device_, source->proxy);
        } else {
            zwlr_data_control_device_v1_set_selection(device_, source->proxy);
        }
        sources_[source->proxy] = std::move(source);
        offered = true;
    });
    if (!offered || !connection_.alive()) return fail("The Wayland compositor closed the clipboard.");
    return {};
}

namespace {

// A text under every plain-text name; X11 programs on Xwayland read STRING as Latin-1.
void add_text(DataControlClipboard::Contents& contents, std::string_view text) {
    auto utf8 = std::make_shared<const std::string>(text);
    auto latin1 = std::make_shared<const std::string>(utf8_to_latin1(text));
    for (const auto type : plain_text_formats()) contents.emplace(std::string(type), type == "STRING" ? latin1 : utf8);
}

void add_formats(DataControlClipboard::Contents& contents, std::span<const ClipFormat> formats) {
    for (const auto& format : formats) contents.emplace(format.mime, std::make_shared<const std::string>(format.bytes));
}

}  // namespace

std::vector<ClipFormat> DataControlClipboard::read_formats() {
    std::vector<std::string> offered;
    connection_.locked([&] {
        for (const auto mime : kept_formats())
            if (offered_type(std::span(&mime, 1))) offered.emplace_back(mime);
    });
    std::vector<ClipFormat> formats;
    for (auto& mime : offered) {
        auto data = receive(mime);
        if (!data) continue;
        formats.push_back({std::move(mime), std::move(*data)});
    }
    return formats;
}

Status DataControlClipboard::write_text(std::string_view text, std::span<const ClipFormat> formats) {
    Contents contents;
    add_text(contents, text);
    add_formats(contents, formats);
    return offer(std::move(contents));
}

Status DataControlClipboard::write_primary_text(std::string_view text) {
    if (version_ < 2) return {};
    Contents contents;
    add_text(contents, text);
    return offer(std::move(contents), Selection::Primary);
}

PrimarySelection* DataControlClipboard::primary_selection() {
    // Version 1 of the protocol has no primary selection.
    return version_ >= 2 ? &primary_view_ : nullptr;
}

uint64_t DataControlClipboard::Primary::sequence_number() {
    uint64_t changes = 0;
    clipboard_.connection_.locked([&] { changes = clipboard_.primary_changes_; });
    return changes;
}

bool DataControlClipboard::Primary::offers_format(std::string_view name) {
    return clipboard_.offers(name, Selection::Primary);
}

std::optional<std::string> DataControlClipboard::Primary::read_text() { return clipboard_.text_of(Selection::Primary); }

Status DataControlClipboard::write_picture(const Picture& picture, std::span<const ClipFormat> formats) {
    Contents contents;
    if (!picture.png.empty()) {
        contents.emplace("image/png", std::make_shared<const std::string>(picture.png.begin(), picture.png.end()));
    } else {
        auto png = encode_png(picture);
        if (!png) return tl::unexpected(png.error());
        contents.emplace("image/png", std::make_shared<const std::string>(png->begin(), png->end()));
    }
    add_formats(contents, formats);
    return offer(std::move(contents));
}

}  // namespace fen
