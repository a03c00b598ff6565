// fennimar-bridge: the command dispatcher over standard input and output, one JSON object a
// line, with the simulated platform. The front end's browser tests and scripts use it to
// drive the real back end without a desktop.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "app/bridge/harness.hpp"
#include "app/bridge/output.hpp"
#include "app/dispatch.hpp"
#include "app/sim_shell.hpp"
#include "app/tray.hpp"
#include "platform/sim/sim_platform.hpp"
#include "store/store.hpp"

using namespace fen;
using json = nlohmann::json;

namespace {

void reply(LineOutput& out, const json& id, const Result<ojson>& result) {
    ojson line;
    line["id"] = id;
    if (result) {
        line["ok"] = *result;
    } else {
        line["error"] = result.error().text;
    }
    out.write(line);
}

}  // namespace

int main(int argc, char** argv) {
    LineOutput out;
    LineEvents events(out);
    SimShell shell;
    auto sim = std::make_unique<SimPlatform>();
    Clock clock;

    auto store = open_store(resolve_data_dir());
    if (!store) {
        std::fprintf(stderr, "error while running Fennimar: %s\n", store.error().text.c_str());
        return 1;
    }
    Settings settings = load_settings((*store)->db);
    App app(std::move(*store), settings, clock, events, shell, sim->platform());
    Dispatcher dispatcher(app);
    Harness harness(app, dispatcher, shell, sim.get());
    shell.build_menu = [&app]() { return tray_menu_json(build_tray_menu(app)); };
    shell.on_quick_shown = [&events]() { events.emit_to(kQuickWindow, kQuickShown); };
    // As the desktop program starts: the shortcut (a refusal is one line on standard error)
    // and the tray menu.
    if (auto r = shell.register_shortcut(settings.shortcut); !r) std::fprintf(stderr, "%s\n", r.error().text.c_str());
    shell.refresh_tray_menu();

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        json request = json::parse(line, nullptr, false);
        if (request.is_discarded() || !request.is_object()) {
            reply(out, nullptr, fail("a request must be one JSON object with a string cmd"));
            continue;
        }
        auto cmd = request.find("cmd");
        if (cmd == request.end() || !cmd->is_string()) {
            reply(out, nullptr, fail("a request must be one JSON object with a string cmd"));
            continue;
        }
        json id = request.contains("id") ? request["id"] : json(nullptr);
        json args = request.contains("args") ? request["args"] : json::object();
        std::string name = cmd->get<std::string>();
        reply(out, id, Harness::handles(name) ? harness.call(name, args) : dispatcher.call(name, args));
        if (harness.quit_requested()) break;
    }
    return 0;
}
