#include "app/sync_thread.hpp"

#include <chrono>
#include <thread>

#include "sync/pass.hpp"

namespace fen {

namespace {

// How often the thread looks for changes of this computer; a change waits for the next look
// after the one that saw it, so a run of changes goes out in one file.
constexpr auto kLook = std::chrono::seconds(3);
// How often it reads the other computers' files when nothing changed here.
constexpr auto kEvery = std::chrono::seconds(30);

void run(App& app) {
    auto last = std::chrono::steady_clock::now() - kEvery;
    bool saw_changes = false;
    // A failing pass is told once, not every half minute; the settings keep showing it.
    std::string told;
    while (true) {
        std::this_thread::sleep_for(kLook);
        bool changes = false;
        {
            auto store = app.store.lock();
            if (!store->sync_journal) continue;
            changes = sync_has_changes(*store);
        }
        bool settled = saw_changes && changes;
        saw_changes = changes && !settled;
        if (!settled && std::chrono::steady_clock::now() - last < kEvery) continue;
        last = std::chrono::steady_clock::now();
        auto applied = sync_pass(app.store, app.clock, app.sync);
        if (!applied) {
            if (applied.error().text != told) app.shell.notify("Fennimar couldn't sync", applied.error().text);
            told = applied.error().text;
            continue;
        }
        told.clear();
        if (applied->clips) {
            app.events.emit(kClipsChanged);
            app.shell.refresh_tray_menu();
        }
        if (applied->snippets) app.events.emit(kSnippetsChanged);
    }
}

}  // namespace

void start_sync_thread(App& app) { std::thread([&app] { run(app); }).detach(); }

}  // namespace fen
