#include "app/startup.hpp"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "app/erasure_thread.hpp"
#include "app/picture_text_queue.hpp"
#include "app/sync_thread.hpp"
#include "app/watcher.hpp"
#include "base/start_trace.hpp"
#include "capture/retention.hpp"
#include "ocr/language_packs.hpp"
#include "ocr/tesseract_recogniser.hpp"
#include "store/wipe.hpp"

namespace fen {

namespace {

// The store open_store_and_settings opened, which a fatal start-up error closes. Start-up runs
// on one thread before any other uses the store; once the background threads run, only
// end_program closes it (under the store lock).
Store* started_store = nullptr;

}  // namespace

void fail_start(const std::string& reason) {
    if (started_store) close_store(*started_store);
    std::fprintf(stderr, "error while running Fennimar: %s\n", reason.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

Result<OpenedStore> open_store_and_settings() {
    // A crash must not leave the history, plain in memory while the vault is unlocked, in a
    // core file on the disk.
    struct rlimit no_core = {0, 0};
    (void)setrlimit(RLIMIT_CORE, &no_core);
    auto store = open_store(resolve_data_dir());
    if (!store) return tl::unexpected(store.error());
    started_store = store->get();
    start_trace("store open");
    Settings settings = load_settings((*store)->db);
    start_trace("settings read");
    return OpenedStore{std::move(*store), std::move(settings)};
}

void start_background_threads(App& app) {
    started_store = nullptr;
    start_watcher(app);
    start_retention(app);
    start_erasure(app);
    start_picture_text_queue(app);
    start_sync_thread(app);
    start_trace("watcher and retention started");
}

void start_picture_text_queue(App& app, RecognitionPriority priority) {
    static TesseractRecogniser recogniser(language_pack_dir());
    static PictureTextQueue queue(app, recogniser, language_pack_dir(), RecognitionOptions{.priority = priority});
}

}  // namespace fen
