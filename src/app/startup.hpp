#pragma once
#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/picture_text_queue.hpp"
#include "base/error.hpp"
#include "store/settings.hpp"
#include "store/store.hpp"

namespace fen {

// The start-up steps that the desktop program and the headless bridge share.

// Ends the program before any window is shown: "error while running Fennimar: {reason}" on
// standard error, exit code 1.
[[noreturn]] void fail_start(const std::string& reason);

struct OpenedStore {
    std::unique_ptr<Store> store;
    Settings settings;
};
// Resolves the data directory, opens the store and reads the settings.
Result<OpenedStore> open_store_and_settings();

// The last start-up step: the clipboard watcher's thread, then the retention thread, then the
// recognition of the words in pictures.
void start_background_threads(App& app);

// The recognition of the words in pictures alone, with Tesseract, for the life of the program.
void start_picture_text_queue(App& app, RecognitionPriority priority = RecognitionPriority::Idle);

}  // namespace fen
