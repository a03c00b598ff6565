#pragma once

namespace fen {

// Hands the memory the allocator holds free back to the system. After a burst of large,
// short-lived allocations (a text recognition's language models, a long query's rows) the C
// allocator keeps the freed pages for reuse, most of them in the arena of the thread that
// used them; a program that runs for weeks would carry that high-water mark all the time.
// Costs a few milliseconds: call it when a burst is over, not on a hot path.
void give_back_free_memory();

}  // namespace fen
