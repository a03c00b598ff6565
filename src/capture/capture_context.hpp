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
};

}  // namespace fen
