#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/x11.hpp"

#include "platform/clipboard.hpp"
#include "platform/linux/x11_display.hpp"
#include "platform/linux/x11_owner.hpp"
#include "platform/linux/x11_selection.hpp"

namespace fen {

// The X11 CLIPBOARD selection behind the clipboard service. Reads go through a connection
// of its own, serialised by a mutex, so the watcher and command threads may share it;
// writes are served by a SelectionOwner on another connection and thread.
//
// The sequence number counts owner changes that XFixes reports. Any program that talks
// to the owner may stall; each wait for it is bounded, and once an owner has let one
// request time out it is not asked again until the clipboard changes.
class X11Clipboard final : public ClipboardService {
public:
    static Result<std::unique_ptr<X11Clipboard>> open();
    ~X11Clipboard() override;

    uint64_t sequence_number() override;
    bool offers_format(std::string_view name) override;
    std::optional<std::string> read_text() override;
    std::optional<Picture> read_picture() override;
    std::optional<std::string> owner_program() override;
    Status write_text(std::string_view text) override;
    Status write_picture(const Picture& picture) override;
    Status write_primary_text(std::string_view text) override;
    void wait_for_change(std::chrono::milliseconds timeout) override;

    // The raw content offered for one target (tests and diagnostics).
    ReadResult read_target(std::string_view target);

private:
    X11Clipboard(DisplayPtr display, int event_base, int wake_fd, std::unique_ptr<SelectionOwner> owner);
    // Drains pending X events and counts owner changes. Caller holds the mutex.
    void pump();
    // The owner's TARGETS for the current content, asked once per change.
    const std::vector<Atom>& targets();
    ReadResult read(Atom target);

    std::mutex mutex_;
    DisplayPtr display_;
    Window window_;
    Atom clipboard_, targets_atom_, utf8_, text_plain_utf8_, png_, bmp_;
    int xfixes_event_base_;
    SelectionReader reader_;
    // Written when pump() counts a change, so that a wait on another thread wakes up.
    int wake_fd_;

    uint64_t changes_ = 1;
    // The changes count the caller has already heard of (through sequence_number() or
    // the end of a wait); a wait returns early once changes_ moves past it.
    uint64_t seen_ = 1;
    std::optional<uint64_t> targets_for_;
    std::vector<Atom> targets_;
    // The change whose owner let a request time out.
    std::optional<uint64_t> silent_owner_;

    std::unique_ptr<SelectionOwner> owner_;
    // The primary selection's owner, started on its first use.
    std::mutex primary_mutex_;
    std::unique_ptr<SelectionOwner> primary_owner_;
};

// Text for the STRING target: Latin-1, with '?' for characters it cannot hold.
std::string utf8_to_latin1(std::string_view utf8);
std::string latin1_to_utf8(std::string_view latin1);

}  // namespace fen
