#pragma once
#include "app/app.hpp"

namespace fen {

// Sync in the background of the desktop program: a pass a few seconds after the user's
// changes settle, and one every half minute for what the other computers wrote. Does nothing while
// sync is off. Runs for the life of the process.
void start_sync_thread(App& app);

}  // namespace fen
