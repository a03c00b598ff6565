// fennimar-bridge: the command dispatcher over standard input and output, one JSON object a
// line, with the simulated platform. The front end's browser tests and scripts use it to
// drive the real back end without a desktop.
//
// With --x11 it runs on the real X11 clipboard instead, with the watcher and retention
// threads running as in the desktop program: a clipboard recorder without windows or tray.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "app/bridge/harness.hpp"
#include "app/bridge/output.hpp"
#include "app/dispatch.hpp"
#include "app/erasure_thread.hpp"
#include "app/json_input.hpp"
#include "app/shutdown.hpp"
#include "app/sim_shell.hpp"
#include "app/startup.hpp"
#include "app/tray.hpp"
#include "app/watcher.hpp"
#include "capture/retention.hpp"
#include "platform/sim/sim_platform.hpp"
#ifdef FENNIMAR_HAVE_X11
#include "platform/linux/linux_platform.hpp"
#endif
#ifdef FENNIMAR_HAVE_XDG
#include "platform/linux/xdg_dirs.hpp"
#endif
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
    bool x11 = argc > 1 && std::strcmp(argv[1], "--x11") == 0;
    LineOutput out;
    LineEvents events(out);
    SimShell shell;
    Clock clock;
    std::unique_ptr<SimPlatform> sim;
    Platform platform = [&]() -> Platform {
        if (!x11) {
            sim = std::make_unique<SimPlatform>();
            Platform simulated = sim->platform();
#ifdef FENNIMAR_HAVE_XDG
            // Export is a real file operation: it goes into the user's own Downloads or
            // Documents folder even while the desktop is simulated.
            static XdgFolders folders;
            return Platform{simulated.clipboard, simulated.input, simulated.opener, folders};
#else
            return simulated;
#endif
        }
#ifdef FENNIMAR_HAVE_X11
        static auto linux_platform = LinuxPlatform::open();
        if (!linux_platform) fail_start(linux_platform.error().text);
        Platform x11 = (*linux_platform)->platform();
        x11.session = "x11";
        return x11;
#else
        fail_start("this build has no X11 platform");
#endif
    }();

    auto opened = open_store_and_settings();
    if (!opened) fail_start(opened.error().text);
    Settings settings = opened->settings;
    App app(std::move(opened->store), settings, clock, events, shell, platform);
    Dispatcher dispatcher(app);
    Harness harness(app, dispatcher, shell, sim.get());
    shell.build_menu = [&app]() { return tray_menu_json(build_tray_menu(app)); };
    shell.on_quick_shown = [&events]() { events.emit_to(kQuickWindow, kQuickShown); };
    // As the desktop program starts: the shortcut (a refusal is one line on standard error)
    // and the tray menu.
    if (auto r = shell.register_shortcut(settings.shortcut); !r) std::fprintf(stderr, "%s\n", r.error().text.c_str());
    shell.refresh_tray_menu();
    end_program_on_signals(app);
    if (x11) {
        start_background_threads(app);
    } else {
        start_erasure(app);
        start_picture_text_queue(app, RecognitionPriority::Normal);
    }

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        auto parsed = read_request_json(line);
        if (!parsed && parsed.error().text == kRequestTooDeep) {
            reply(out, nullptr, tl::unexpected(parsed.error()));
            continue;
        }
        if (!parsed || !parsed->is_object()) {
            reply(out, nullptr, fail("a request must be one JSON object with a string cmd"));
            continue;
        }
        json& request = *parsed;
        auto cmd = request.find("cmd");
        if (cmd == request.end() || !cmd->is_string()) {
            reply(out, nullptr, fail("a request must be one JSON object with a string cmd"));
            continue;
        }
        json id = request.contains("id") ? request["id"] : json(nullptr);
        json args = request.contains("args") ? std::move(request["args"]) : json::object();
        std::string name = cmd->get<std::string>();
        reply(out, id, Harness::handles(name) ? harness.call(name, args) : dispatcher.call(name, args));
        if (harness.quit_requested()) break;
    }
    // The end of the input or the tray's quit entry.
    end_program(app, 0);
}
