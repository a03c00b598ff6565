#pragma once
#include <functional>

#include "base/clock.hpp"
#include "base/locks.hpp"
#include "store/store.hpp"

namespace fen {

// What the capture pipeline and retention use of the running program: the store behind its
// lock, the clock, and whom to tell when the clips have changed. They take nothing else of
// the application state, which converts itself into this wherever it is passed (see App).
struct CaptureContext {
    Locked<Store>& store;
    Clock& clock;
    // Sends "clips-changed" to the windows and rebuilds the tray menu. Called with no lock held.
    std::function<void()> clips_changed;
    // Told after each capture that was stored (true) or failed (false, with whether the data
    // folder's disk is full), to tell the user once of a run of failures. Called with no lock
    // held; may be empty.
    std::function<void(bool stored, bool disk_full)> stored_or_failed;
};

}  // namespace fen
