#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/x11.hpp"

#include "platform/clipboard.hpp"
#include "platform/linux/x11_clipboard_manager.hpp"
#include "platform/linux/x11_display.hpp"
#include "platform/linux/x11_owner.hpp"
#include "platform/linux/x11_selection.hpp"

namespace fen {

// The X11 CLIPBOARD selection behind the clipboard service, and PRIMARY beside it. Owner changes
// are followed on one connection (XFixes), behind a mutex that is only ever held for a moment;
// transfers from the owners go through a second connection, one at a time behind a mutex of
// their own, so that a slow owner never holds up the sequence number, the watcher's wait or
// the owner's name. Writes are served by a SelectionOwner on another connection and thread.
//
// The sequence number counts owner changes that XFixes reports. Any program that talks to the
// owner may stall; each wait for it is bounded, and so is each read as a whole
// (kClipboardReadDeadline), and once an owner has let one request time out it is not asked
// again until the clipboard changes.
class X11Clipboard final : public ClipboardService {
public:
    static Result<std::unique_ptr<X11Clipboard>> open();
    ~X11Clipboard() override;

    uint64_t sequence_number() override;
    bool offers_format(std::string_view name) override;
    std::optional<std::string> read_text() override;
    std::optional<Picture> read_picture() override;
    std::optional<std::string> owner_program() override;
    std::vector<ClipFormat> read_formats() override;
    Status write_text(std::string_view text, std::span<const ClipFormat> formats = {}) override;
    Status write_picture(const Picture& picture, std::span<const ClipFormat> formats = {}) override;
    Status write_primary_text(std::string_view text) override;
    PrimarySelection* primary_selection() override;
    void wait_for_change(std::chrono::milliseconds timeout) override;
    OwnerLeft take_owner_left() override;
    void answer_save(bool kept) override;

    // The raw content offered for one target (tests and diagnostics).
    ReadResult read_target(std::string_view target);

private:
    // One selection followed through XFixes: its owner changes, and what the current owner has
    // told or failed to tell.
    struct Tracked {
        Atom atom = None;
        uint64_t changes = 1;
        std::optional<uint64_t> targets_for;
        std::vector<Atom> targets;
        // The change whose owner let a request time out.
        std::optional<uint64_t> silent_owner;
    };
    // PRIMARY as the watcher reads it; shares the connection and its mutex.
    class Primary final : public PrimarySelection {
    public:
        explicit Primary(X11Clipboard& clipboard) : clipboard_(clipboard) {}
        uint64_t sequence_number() override;
        bool offers_format(std::string_view name) override;
        std::optional<std::string> read_text() override;
        std::optional<std::string> owner_program() override;

    private:
        X11Clipboard& clipboard_;
    };

    X11Clipboard(DisplayPtr display, DisplayPtr read_display, int event_base, int wake_fd,
                 std::unique_ptr<SelectionOwner> owner);
    // Drains pending X events and counts owner changes. Caller holds the mutex.
    void pump();
    // The selection's change count, after a pump. Takes the mutex for that moment.
    uint64_t changes_of(Tracked& selection);
    // The owner's TARGETS for the content of change `change`, asked once per change. This and
    // read() run on the reading connection; the caller holds the read mutex.
    const std::vector<Atom>& targets(Tracked& selection, uint64_t change);
    ReadResult read(Tracked& selection, Atom target, uint64_t change, size_t max_bytes = SIZE_MAX,
                    Oversize oversize = Oversize::Refuse);
    // The shared bodies of both selections' services; each takes the mutex.
    bool offers(Tracked& selection, std::string_view name);
    std::optional<std::string> text_of(Tracked& selection);
    std::optional<std::string> owner_of(Tracked& selection);

    std::mutex mutex_;
    DisplayPtr display_;
    int xfixes_event_base_;
    // The transfers: their own connection and atoms, and the owners' answers (targets, silence)
    // kept in Tracked, all behind the read mutex. Taken before `mutex_`, never after.
    std::mutex read_mutex_;
    DisplayPtr read_display_;
    Atom targets_atom_, utf8_, text_plain_utf8_, png_, bmp_;
    SelectionReader reader_;
    // Written when pump() counts a clipboard change, so that a wait on another thread wakes up.
    // Primary changes do not wake it: a drag makes dozens a second.
    int wake_fd_;

    Tracked clipboard_;
    Tracked primary_;
    // The clipboard changes the caller has already heard of (through sequence_number() or
    // the end of a wait); a wait returns early once the count moves past it.
    uint64_t seen_ = 1;
    Primary primary_view_{*this};

    std::unique_ptr<SelectionOwner> owner_;
    // Set when the clipboard's owner went away (its window destroyed, its connection closed,
    // or the selection given up), and when a quitting program asked the manager to keep its
    // content; taken by take_owner_left().
    bool owner_vanished_ = false;
    std::atomic<bool> save_asked_{false};
    // The window that asked: only its own content is taken over.
    std::atomic<Window> save_requestor_{None};
    // Started last: its thread tells of requests through save_asked_ and the wake descriptor.
    std::unique_ptr<ClipboardManager> manager_;
    // The primary selection's owner, started on its first use.
    std::mutex primary_mutex_;
    std::unique_ptr<SelectionOwner> primary_owner_;
};

}  // namespace fen
