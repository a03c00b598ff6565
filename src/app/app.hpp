#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/events.hpp"
#include "app/locks.hpp"
#include "app/shell.hpp"
#include "base/clock.hpp"
#include "platform/platform.hpp"
#include "store/settings.hpp"
#include "store/store.hpp"

namespace fen {

// The one application state, shared by command threads, the watcher and retention.
// Lock order: store, then settings; the slot lock alone (see app/locks.hpp).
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
    // Digest of the text the program itself last put on the primary selection (for a
    // Shift+Insert paste), so that recording selected text does not take it for the user's.
    PoisonLock<std::optional<std::string>> primary_slot;

    Clock& clock;
    EventSink& events;
    Shell& shell;
    Platform platform;
};

}  // namespace fen
