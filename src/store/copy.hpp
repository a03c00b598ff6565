#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/clip_format.hpp"
#include "base/error.hpp"
#include "base/picture.hpp"
#include "store/messages.hpp"
#include "store/store.hpp"

namespace fen {

// What goes back on the clipboard: a text or a picture, with the formats kept beside it.
struct ClipboardContent {
    std::variant<std::string, Picture> main;
    std::vector<ClipFormat> formats{};
};

// Whether a copy gives the clip's kept formatting back, or its plain text alone. A list of
// files stays a list of files either way: it has no formatting to lose.
enum class CopyForm { AsKept, PlainText };

// Reads a clip for copying (the full text of a sensitive clip, the full picture decoded
// from its PNG, the kept formats, for a files clip both list forms) and counts the use. The
// caller holds the store lock.
Result<ClipboardContent> prepare_copy(Store& store, int64_t id, int64_t now, CopyForm form = CopyForm::AsKept);
// The same without counting a use: for giving the clipboard back what it held.
Result<ClipboardContent> read_copy(Store& store, int64_t id, CopyForm form = CopyForm::AsKept);
// The clip used last (captured or copied), which is what the clipboard last held of ours, or
// none in an empty history.
Result<std::optional<int64_t>> newest_clip(Db& db);

// The digest the watcher compares with: SHA-256 of the text's UTF-8 or the picture's RGBA,
// combined with the formats when there are any.
std::string content_digest(const ClipboardContent& content);
// The same from the main content's digest.
std::string content_digest(std::string_view main_digest, std::span<const ClipFormat> formats);

}  // namespace fen
