#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.hpp"
#include "base/picture.hpp"
#include "capture/capture_context.hpp"
#include "platform/clipboard.hpp"
#include "store/db.hpp"
#include "store/preview.hpp"

namespace fen {

// One clipboard change handed from the watcher to the pipeline.
struct CaptureEvent {
    // The clipboard's text exactly as read, or its picture.
    std::variant<std::string, Picture> content;
    // File name of the program that owned the clipboard, when known.
    std::optional<std::string> source;
    // The plain digest of a picture's pixels when the watcher has worked it out already, else
    // empty.
    std::string digest{};
};

enum class Outcome { Stored, Refreshed, Skipped, Failed };
std::string_view outcome_name(Outcome outcome);

// Texts above this many UTF-8 bytes are not recorded.
constexpr size_t kMaxTextBytes = 2097152;
// The clipboard reads stop one byte past it.
static_assert(kMaxTextBytes == kMaxClipboardTextBytes);
// Secret detection looks only at trimmed texts up to this size.
constexpr size_t kMaxSecretScanBytes = 20000;

// Stores, refreshes or drops one text. Takes the store lock itself.
Outcome capture_text(const CaptureContext& app, std::string_view text, const std::optional<std::string>& source);

// After a capture, with no lock held: "clips-changed" and a tray refresh for stored or
// refreshed outcomes, nothing otherwise.
void finish_capture(const CaptureContext& app, Outcome outcome);

class PictureWork;

// Runs the pipeline for either kind of content, then its closing steps; `work` is a picture's
// work when the caller has started it already.
Outcome capture(const CaptureContext& app, const CaptureEvent& event, PictureWork* work = nullptr);

// The id of the clip with that hash after moving its used_at to now, or nothing.
Result<std::optional<int64_t>> find_and_refresh(Db& db, const std::string& hash, int64_t now);

}  // namespace fen
