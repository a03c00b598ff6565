#pragma once

namespace fen {

// Makes every thread allocate from the one main heap instead of heaps of their own. The C
// allocator gives threads heaps (arenas) of their own, and a thread's heap hands its free end
// back only when a free leaves more there than a threshold that grows to twice the largest
// block it ever mapped on its own and freed, up to 64 MiB; a trim never shortens it. The
// text-recognising thread's heap kept about 9 MiB that way after every rest. One heap costs
// nothing that shows: each thread still serves small blocks from its own cache without a lock.
// Call it first in main, while there is only one thread: it has no effect on threads that
// already allocated.
void share_one_heap();

// Hands the memory the allocator holds free back to the system. After a burst of large,
// short-lived allocations (a text recognition's language models, a long query's rows) the C
// allocator keeps the freed pages for reuse; a program that runs for weeks would carry that
// high-water mark all the time. Costs a few milliseconds: call it when a burst is over, not on
// a hot path.
void give_back_free_memory();

}  // namespace fen
