#pragma once
#include "app/dispatch.hpp"
#include "app/tray.hpp"
#include "support/test_app.hpp"

namespace fen {

// A TestApp with the command dispatcher and the tray menu wired as the programs wire them.
struct DispatchApp : TestApp {
    Dispatcher dispatcher{*app};

    explicit DispatchApp(int64_t now = 1'765'000'000'000) : TestApp(now) {
        shell.build_menu = [this] { return tray_menu_json(build_tray_menu(*app)); };
        shell.on_quick_shown = [this] { events.emit_to(kQuickWindow, kQuickShown); };
        // As the programs do at start: the shortcut setting is bound.
        std::string shortcut;
        if (auto guard = app->settings.lock()) shortcut = (**guard).shortcut;
        (void)shell.register_shortcut(shortcut);
    }

    Result<ojson> call(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
        return dispatcher.call(name, args);
    }
    // The call must succeed; gives its result.
    ojson ok(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
        auto r = call(name, args);
        if (!r) throw std::runtime_error(std::string(name) + " failed: " + r.error().text);
        return *r;
    }
    // The call must fail; gives its error text.
    std::string error(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
        auto r = call(name, args);
        if (r) throw std::runtime_error(std::string(name) + " succeeded: " + r->dump());
        return r.error().text;
    }
};

}  // namespace fen
