#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>
#include <string>
#include <string_view>
#include <variant>

#include "base/clip_format.hpp"
#include "base/error.hpp"
#include "base/picture.hpp"
#include "capture/capture_context.hpp"
#include "platform/clipboard.hpp"
#include "store/db.hpp"
#include "store/preview.hpp"
#include "store/store.hpp"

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
    // The kept formats the clipboard offered beside the content (see base/clip_format.hpp);
    // nothing for content that comes without any say on them (the primary selection), which
    // leaves a refreshed clip's formats as they are.
    std::optional<std::vector<ClipFormat>> formats{};
};

enum class Outcome { Stored, Refreshed, Skipped, Failed };
std::string_view outcome_name(Outcome outcome);

// Texts above this many UTF-8 bytes are not recorded.
constexpr size_t kMaxTextBytes = 2097152;
// The clipboard reads stop one byte past it.
static_assert(kMaxTextBytes == kMaxClipboardTextBytes);
// Secret detection looks only at trimmed texts up to this size.
constexpr size_t kMaxSecretScanBytes = 20000;

// Stores, refreshes or drops one text with the formats offered beside it. A list of copied
// files makes a clip of kind "files" whose text is the paths. A refresh keeps the newest
// formats. Takes the store lock itself.
Outcome capture_text(const CaptureContext& app, std::string_view text, const std::optional<std::string>& source,
                     const std::optional<std::vector<ClipFormat>>& formats = std::nullopt);

// The formats worth keeping of those offered: each within the size limit of texts.
std::vector<ClipFormat> keepable_formats(std::vector<ClipFormat> formats);

// Replaces a refreshed clip's formats, and its kind when the formats turn its text (the paths)
// into a list of files or back. The caller holds the store lock.
Status keep_formats(Store& store, int64_t clip_id, std::span<const ClipFormat> formats, std::string_view text);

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
