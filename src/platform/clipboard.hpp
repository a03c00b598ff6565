#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clip_format.hpp"
#include "base/error.hpp"
#include "base/picture.hpp"

namespace fen {

// Names of clipboard formats that ask clipboard monitors not to record the content.
constexpr std::string_view kExcludeFromMonitor = "ExcludeClipboardContentFromMonitorProcessing";
constexpr std::string_view kViewerIgnore = "Clipboard Viewer Ignore";
// The KDE convention that password managers on Linux set (any value).
constexpr std::string_view kPasswordManagerHint = "x-kde-passwordManagerHint";

// Texts longer than this are not recorded (the capture pipeline's limit), so a read of a text
// stops one byte past it instead of taking in all that the owner offers.
constexpr size_t kMaxClipboardTextBytes = 2097152;
// What a read does with content over its limit: refuses it, or gives its beginning, up to one
// byte past the limit, so that the caller can tell a content that is too long.
enum class Oversize { Refuse, Cut };
// The whole of one read from the program that owns the clipboard, however it paces its pieces:
// an owner that trickles its content in keeps the watcher and the commands waiting no longer.
constexpr std::chrono::milliseconds kClipboardReadDeadline{2000};

// The primary selection of X11 and Wayland desktops: the text last selected in any program,
// which the middle button pastes. Only read here; the program's own writes go through
// ClipboardService::write_primary_text.
class PrimarySelection {
public:
    virtual ~PrimarySelection() = default;
    // A number that changes whenever a program takes the selection, which some do at every
    // step of a drag.
    virtual uint64_t sequence_number() = 0;
    // Whether the current selection is offered in the format of that name.
    virtual bool offers_format(std::string_view name) = 0;
    // The selection as Unicode text (UTF-8), or nothing when no text is offered or reading fails.
    virtual std::optional<std::string> read_text() = 0;
    // File name of the program that owns the selection, or nothing when it cannot be found.
    virtual std::optional<std::string> owner_program() = 0;
};

// What became of the program that owned the clipboard (see take_owner_left).
enum class OwnerLeft { No, Vanished, AsksToSave };

// The system clipboard, shaped after the Windows services so that a Windows backend can
// sit beside the X11 one. Used from the watcher thread and from command threads.
class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    // A number that changes whenever the clipboard gets new content.
    virtual uint64_t sequence_number() = 0;
    // Whether the current content is offered in the format of that name.
    virtual bool offers_format(std::string_view name) = 0;
    // The content as Unicode text (UTF-8), or nothing when no text is offered or reading fails.
    virtual std::optional<std::string> read_text() = 0;
    // The content as a picture, or nothing (no picture, unreadable or undecodable).
    virtual std::optional<Picture> read_picture() = 0;
    // Those of kept_formats() that the content offers, each as read (a format that cannot be
    // read is left out).
    virtual std::vector<ClipFormat> read_formats() = 0;
    // File name of the program that owns the content (last component of its executable
    // path), or nothing when it cannot be found.
    virtual std::optional<std::string> owner_program() = 0;
    // Empties the clipboard and puts a text on it under every name of plain_text_formats(),
    // with `formats` beside it.
    virtual Status write_text(std::string_view text, std::span<const ClipFormat> formats = {}) = 0;
    // Puts a text on the primary selection too (what the middle button and Shift+Insert paste in
    // X11 terminals); a platform without one does nothing.
    virtual Status write_primary_text(std::string_view text) = 0;
    // Empties the clipboard and puts a picture on it in the platform's picture formats, with
    // `formats` beside it.
    virtual Status write_picture(const Picture& picture, std::span<const ClipFormat> formats = {}) = 0;
    // The primary selection, or nothing on a system that has none (Windows, or a compositor
    // that does not share it). Lives as long as the service.
    virtual PrimarySelection* primary_selection() = 0;
    // Sleeps up to `timeout`; may return early when the platform reports a new owner, or that
    // the owner left.
    virtual void wait_for_change(std::chrono::milliseconds timeout) = 0;
    // Whether the program that owned the clipboard has gone since the last call and left it
    // with no owner (Vanished), or asks as it quits that its content be kept (AsksToSave, which
    // wants answer_save()). Each departure is told once; one whose clipboard another program
    // has taken meanwhile is not told at all.
    virtual OwnerLeft take_owner_left() = 0;
    // Answers a program that asked to have its content kept: kept once the clipboard is ours,
    // or not kept.
    virtual void answer_save(bool kept) = 0;
};

}  // namespace fen
