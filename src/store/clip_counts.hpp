#pragma once
#include "base/error.hpp"
#include "store/db.hpp"

namespace fen {

// The per-kind counts behind the statistics (clips, pinned clips and the sum of `bytes` of
// each kind) in table `clip_counts`, kept current by triggers on `clips`, and the index on
// `created_at` that counts today's clips. Creates what is missing and, when the table is new,
// fills it from the clips already stored, in one transaction: an existing database gets the
// counts on its first open by this version. Run at every open after the schema.
Status prepare_clip_counts(Db& db);

// For a change of many clips at once (a clearing, the kept clips put back), inside its
// transaction: the triggers that would count each row are set aside, and `recount_clips` counts
// the clips anew from the table and puts the triggers back, in the same transaction.
Status set_count_triggers_aside(Db& db);
Status recount_clips(Db& db);

}  // namespace fen
