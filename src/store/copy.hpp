#pragma once
#include <cstdint>
#include <string>
#include <variant>

#include "base/error.hpp"
#include "base/picture.hpp"
#include "store/messages.hpp"
#include "store/store.hpp"

namespace fen {

// What goes back on the clipboard: a text, or a picture.
using ClipboardContent = std::variant<std::string, Picture>;

// Reads a clip for copying (the full text of a sensitive clip, the full picture decoded
// from its PNG) and counts the use. The caller holds the store lock.
Result<ClipboardContent> prepare_copy(Store& store, int64_t id, int64_t now);

// The digest the watcher compares with: SHA-256 of the text's UTF-8 or the picture's RGBA.
std::string content_digest(const ClipboardContent& content);

}  // namespace fen
