#pragma once

namespace fen {

// Sentences shared by several commands.
// The clip to show or copy cannot be read: no such row, or the database failed reading it.
constexpr const char* kClipGone = "That clip is gone";
constexpr const char* kUnlockFirst = "Unlock Fennimar first";

}  // namespace fen
