#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/app.hpp"
#include "app/dispatch.hpp"
#include "app/sim_shell.hpp"
#include "app/watcher.hpp"
#include "capture/capture.hpp"
#include "platform/linux/autostart.hpp"
#include "platform/linux/linux_platform.hpp"
#include "support/temp_dir.hpp"

namespace fen::testing {

// The simulated frame, except that start at login goes to the real autostart entry.
class AutostartShell final : public Shell {
public:
    void refresh_tray_menu() override { sim.refresh_tray_menu(); }
    void show_main_window() override { sim.show_main_window(); }
    void toggle_quick() override { sim.toggle_quick(); }
    void hide_quick() override { sim.hide_quick(); }
    Status register_shortcut(const std::string& accelerator) override { return sim.register_shortcut(accelerator); }
    BoundShortcut bound_shortcut() override { return sim.bound_shortcut(); }
    Status set_launch_at_login(bool enabled) override { return set_autostart(enabled); }
    void notify(const std::string& title, const std::string& body) override { sim.notify(title, body); }
    void quit() override { sim.quit(); }
    std::optional<std::filesystem::path> choose_save_path(const std::string& name) override {
        return sim.choose_save_path(name);
    }
    std::optional<std::filesystem::path> choose_folder(const std::string& title,
                                                       const std::optional<std::filesystem::path>& start) override {
        return sim.choose_folder(title, start);
    }
    std::optional<std::filesystem::path> choose_open_path(const std::string& title) override {
        return sim.choose_open_path(title);
    }

    SimShell sim;
};

// An App on the real X11 platform over a fresh data directory, with the dispatcher and a
// watcher that the test polls itself, as the watcher thread would: wait for a change (up to
// 450 ms), then poll. Whatever the clipboard held before the test is taken as the baseline.
struct X11App {
    TempDir dir;
    Clock clock;
    RecordingEvents events;
    AutostartShell shell;
    std::unique_ptr<LinuxPlatform> desktop;
    std::unique_ptr<App> app;
    std::unique_ptr<Dispatcher> dispatcher;
    std::unique_ptr<Watcher> watcher;

    explicit X11App(int64_t now = 1'765'000'000'000) {
        clock.fix(now);
        auto opened = LinuxPlatform::open();
        if (!opened) throw std::runtime_error(opened.error().text);
        desktop = std::move(*opened);
        auto store = open_store(dir.path() / "data");
        if (!store) throw std::runtime_error(store.error().text);
        Settings settings = load_settings((*store)->db);
        app = std::make_unique<App>(std::move(*store), settings, clock, events, shell, desktop->platform());
        dispatcher = std::make_unique<Dispatcher>(*app);
        watcher = std::make_unique<Watcher>(*app);
        // A pause makes the next content read a baseline, as after a real pause.
        ok("set_paused", {{"paused", true}});
        watcher->poll();
        ok("set_paused", {{"paused", false}});
        watcher->poll();
        events.take();
    }

    ClipboardService& clipboard() { return app->platform.clipboard; }

    // The watcher thread's loop until a poll hands something to the capture pipeline.
    std::optional<Outcome> next_outcome(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            clipboard().wait_for_change(std::chrono::milliseconds(450));
            if (auto outcome = watcher->poll()) return outcome;
        }
        return std::nullopt;
    }

    // One turn of the loop once the clipboard has changed: the poll that sees the change.
    std::optional<Outcome> poll_after_change() {
        clipboard().wait_for_change(std::chrono::seconds(20));
        return watcher->poll();
    }

    Result<ojson> call(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
        return dispatcher->call(name, args);
    }
    ojson ok(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
        auto r = call(name, args);
        if (!r) throw std::runtime_error(std::string(name) + " failed: " + r.error().text);
        return *r;
    }

    int64_t scalar(const std::string& sql) {
        auto store = app->store.lock();
        auto stmt = store->db.prepare(sql);
        if (!stmt) throw std::runtime_error(stmt.error().text);
        auto row = stmt->step();
        if (!row || !*row) throw std::runtime_error("no row for " + sql);
        return stmt->int64(0);
    }
    int64_t clip_count() { return scalar("SELECT count(*) FROM clips"); }

    // The newest clip's columns, for assertions.
    struct Row {
        int64_t id;
        std::string kind;
        std::optional<std::string> text;
        std::optional<int64_t> width, height;
        int64_t used_at;
    };
    std::optional<Row> newest() {
        auto store = app->store.lock();
        auto stmt = store->db.prepare("SELECT id, kind, text, width, height, used_at FROM clips ORDER BY id DESC LIMIT 1");
        if (!stmt) throw std::runtime_error(stmt.error().text);
        auto row = stmt->step();
        if (!row || !*row) return std::nullopt;
        return Row{stmt->int64(0), stmt->text(1), stmt->text_or_null(2), stmt->int64_or_null(3),
                   stmt->int64_or_null(4), stmt->int64(5)};
    }
};

}  // namespace fen::testing
