#pragma once
#include <cstdint>

#include "capture/capture_context.hpp"

namespace fen {

// Clips marked sensitive are deleted this long after their first capture.
constexpr int64_t kSensitiveLifetimeMs = 900000;
constexpr int64_t kDayMs = 86400000;
constexpr int kRetentionIntervalSeconds = 60;

// One pass of the three retention rules (sensitive expiry, age, count) over the clips that
// are neither pinned nor filed. Takes the store lock itself and, once it is released, sends
// "clips-changed" and refreshes the tray menu when at least one clip was deleted. Gives the
// number of clips deleted: 0 also when the pass was abandoned after a database failure.
int64_t retention_pass(const CaptureContext& app);

// Starts the retention thread and returns at once: a pass now, then one every 60 seconds
// for the life of the process.
void start_retention(const CaptureContext& app);

}  // namespace fen
