#pragma once
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/events.hpp"
#include "app/shell.hpp"
#include "app/work_signal.hpp"
#include "base/clock.hpp"
#include "base/locks.hpp"
#include "base/trace.hpp"
#include "capture/capture_context.hpp"
#include "platform/platform.hpp"
#include "store/settings.hpp"
#include "store/store.hpp"
#include "sync/sync_runtime.hpp"

namespace fen {

// The one application state, shared by command threads, the watcher and retention.
// Lock order: store, then settings; the slot lock alone (see base/locks.hpp).
struct App {
    App(std::unique_ptr<Store> store, Settings settings, Clock& clock, EventSink& events, Shell& shell,
        Platform platform)
        : data_dir(store->data_dir),
          store(std::move(store)),
          settings(std::move(settings)),
          clock(clock),
          events(events),
          shell(shell),
          platform(platform) {}

    const std::filesystem::path data_dir;
    // The database, the images folder and the vault's key slot.
    Locked<Store> store;
    // The in-memory settings; replaced as a whole, never changed in place.
    PoisonLock<Settings> settings;
    // Digest of the content the program itself last put on the clipboard.
    PoisonLock<std::optional<std::string>> slot;
    // Set by a capture that could not be stored, cleared by the next that was: failing
    // captures are told to the user once, not once per copy.
    std::atomic<bool> capture_failing{false};
    // Wakes the recognition of pictures: a picture was stored, or a command changed what it
    // may read (settings, the vault).
    WorkSignal picture_work;
    // Wakes the erasure of what deletions left in the files (app/erasure_thread.hpp).
    WorkSignal erasure_work;
    // The clipboard's sequence number at the moment a command last turned recording back on
    // (resume, unlock), until the watcher takes it: what was on the clipboard then was copied
    // while recording was off, and anything after it is a copy to record, however soon after
    // the command it came. Taken alone or last, never holding another lock while held.
    PoisonLock<std::optional<uint64_t>> resumed_at;
    // Digest of the text the program itself last put on the primary selection (for a
    // Shift+Insert paste), so that recording selected text does not take it for the user's.
    PoisonLock<std::optional<std::string>> primary_slot;
    // Sync's pass lock and what its last pass found.
    SyncRuntime sync;

    Clock& clock;
    EventSink& events;
    Shell& shell;
    Platform platform;

    // The part of this state the capture pipeline and retention see.
    operator CaptureContext() {
        return {store, clock,
                [this] {
                    events.emit(kClipsChanged);
                    trace("event");
                    shell.refresh_tray_menu();
                    trace("tray");
                },
                [this](bool stored, bool disk_full) {
                    if (stored) {
                        capture_failing = false;
                    } else if (!capture_failing.exchange(true)) {
                        shell.notify("Fennimar couldn't save your copy",
                                     disk_full ? "The disk is full. Fennimar records again as soon as there is space."
                                               : "Something went wrong while saving it. Fennimar tries again with "
                                                 "your next copy.");
                    }
                }};
    }
};

}  // namespace fen
