#pragma once
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "app/dispatch.hpp"
#include "app/sim_shell.hpp"
#include "app/watcher.hpp"
#include "platform/sim/sim_platform.hpp"

namespace fen {

// The bridge's own "harness.*" commands, which drive the simulated desktop from outside:
// content copied by other programs, the clock, watcher polls, retention, the tray.
class Harness {
public:
    Harness(App& app, Dispatcher& dispatcher, SimShell& shell, SimPlatform* sim);
    static bool handles(std::string_view name) { return name.substr(0, 8) == "harness."; }
    Result<ojson> call(std::string_view name, const nlohmann::json& args);
    // Set once "harness.menu" chose the quit entry: the bridge ends after replying.
    bool quit_requested() const { return quit_; }

private:
    App& app_;
    Dispatcher& dispatcher_;
    SimShell& shell_;
    SimPlatform* sim_;  // null when the bridge runs on the real platform
    Watcher watcher_;
    bool quit_ = false;
};

}  // namespace fen
