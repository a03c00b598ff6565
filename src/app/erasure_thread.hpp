#pragma once
#include "app/app.hpp"

namespace fen {

// Starts the thread that erases what deletions left in the files (store/erasure.hpp): one
// bounded step at a time under the store lock, with the lock let go between steps, from the
// moment a deletion can no longer be undone. Woken by app.erasure_work, and looks every two
// seconds for what retention removed.
void start_erasure(App& app);

}  // namespace fen
