#pragma once
#include <condition_variable>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/clipboard.hpp"
#include "platform/wayland/wayland_connection.hpp"

struct wl_seat;
struct zwlr_data_control_manager_v1;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

namespace fen {

// The Wayland clipboard through the compositor's data-control protocol, which lets a program
// watch and set the selection without having the keyboard focus. The compositor announces every
// new selection with its MIME types; the sequence number counts those announcements. Reads ask
// the current offer for one type through a pipe; writes offer the content from a source of our
// own, served on the connection's thread.
//
// The primary selection (version 2 of the protocol) is followed the same way for the watcher.
//
// The compositor does not say which program a selection came from, so owner_program() is
// always empty.
class DataControlClipboard final : public ClipboardService {
public:
    // Fails when the compositor offers no data-control manager or no seat.
    static Result<std::unique_ptr<DataControlClipboard>> open(WaylandConnection& connection);
    ~DataControlClipboard() override;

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

    // The raw bytes offered for one MIME type (tests and diagnostics).
    std::optional<std::string> read_type(std::string_view mime);

    // Content we offer, by MIME type; shared with the threads that write it out.
    using Contents = std::map<std::string, std::shared_ptr<const std::string>, std::less<>>;

private:
    struct Offer {
        zwlr_data_control_offer_v1* proxy = nullptr;
        std::vector<std::string> types;
    };
    struct Source {
        DataControlClipboard* owner;
        zwlr_data_control_source_v1* proxy;
        Contents contents;
    };

    enum class Selection { Clipboard, Primary };
    // The primary selection as the watcher reads it.
    class Primary final : public PrimarySelection {
    public:
        explicit Primary(DataControlClipboard& clipboard) : clipboard_(clipboard) {}
        uint64_t sequence_number() override;
        bool offers_format(std::string_view name) override;
        std::optional<std::string> read_text() override;
        std::optional<std::string> owner_program() override { return std::nullopt; }

    private:
        DataControlClipboard& clipboard_;
    };

    explicit DataControlClipboard(WaylandConnection& connection);
    Status offer(Contents contents, Selection selection = Selection::Clipboard);
    // The current offer of that selection, or none. Caller holds the lock.
    Offer* current(Selection selection) const { return selection == Selection::Primary ? primary_ : selection_; }
    // The first of `wanted` that the current selection offers. Caller holds the lock.
    std::optional<std::string> offered_type(std::span<const std::string_view> wanted,
                                            Selection selection = Selection::Clipboard) const;
    // The offer's bytes of type `mime`; nothing when the owner fails or is too slow. Content
    // over `max_bytes` is refused or cut a byte past it, as `oversize` says.
    std::optional<std::string> receive(const std::string& mime, Selection selection = Selection::Clipboard,
                                       size_t max_bytes = SIZE_MAX, Oversize oversize = Oversize::Refuse);
    bool offers(std::string_view name, Selection selection);
    std::optional<std::string> text_of(Selection selection);
    // Makes `held` (selection_ or primary_) the offer of that proxy, or none, and lets the
    // offer it held before go. Caller holds the lock.
    void hold(Offer*& held, zwlr_data_control_offer_v1* proxy);

    static void on_data_offer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
    static void on_selection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
    static void on_finished(void*, zwlr_data_control_device_v1*);
    static void on_primary_selection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
    static void on_offer_type(void*, zwlr_data_control_offer_v1*, const char* mime);
    static void on_send(void*, zwlr_data_control_source_v1*, const char* mime, int32_t fd);
    static void on_cancelled(void*, zwlr_data_control_source_v1*);

    WaylandConnection& connection_;
    wl_seat* seat_ = nullptr;
    zwlr_data_control_manager_v1* manager_ = nullptr;
    zwlr_data_control_device_v1* device_ = nullptr;
    // The manager's version: the primary selection needs 2.
    uint32_t version_ = 0;
    bool device_gone_ = false;

    // Guarded by the connection's lock (handlers run under it).
    std::map<zwlr_data_control_offer_v1*, std::unique_ptr<Offer>> offers_;
    Offer* selection_ = nullptr;
    Offer* primary_ = nullptr;
    uint64_t primary_changes_ = 1;
    std::map<zwlr_data_control_source_v1*, std::unique_ptr<Source>> sources_;

    std::mutex changes_mutex_;
    std::condition_variable changed_;
    uint64_t changes_ = 1;
    uint64_t seen_ = 1;
    // Set when the selection became empty after holding an offer: its program went away (or
    // cleared it). Taken by take_owner_left().
    bool owner_vanished_ = false;

    Primary primary_view_{*this};
};

}  // namespace fen
