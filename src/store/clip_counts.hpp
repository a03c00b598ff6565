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

// For a deletion of every clip at once, inside its transaction: the deletion's trigger is
// dropped (it would count each row down) and every count set to zero; `restore_count_triggers`
// puts the trigger back afterwards, in the same transaction.
Status zero_counts_for_clearing(Db& db);
Status restore_count_triggers(Db& db);

}  // namespace fen
