#pragma once

namespace fen {

// Sentences shared by several commands.
constexpr const char* kClipGone = "That clip is gone";
constexpr const char* kUnlockFirst = "Unlock Fennimar first";

}  // namespace fen
