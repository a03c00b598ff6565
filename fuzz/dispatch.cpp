// Request lines into the command dispatcher, read as the headless bridge reads them: every
// line of the input is one request. One application over a temporary data folder with the
// simulated desktop serves the whole run, with a few clips captured up front so that ids
// 1-6 mostly exist; vault key derivation runs at its lowest costs to keep runs fast.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "app/dispatch.hpp"
#include "app/sim_shell.hpp"
#include "app/tray.hpp"
#include "capture/capture.hpp"
#include "platform/sim/sim_platform.hpp"
#include "store/store.hpp"

namespace {

using json = nlohmann::json;

struct World {
    std::filesystem::path dir;
    fen::Clock clock;
    fen::RecordingEvents events;
    fen::SimShell shell;
    fen::SimPlatform sim;
    std::unique_ptr<fen::App> app;
    std::unique_ptr<fen::Dispatcher> dispatcher;

    World() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "fennimar-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        clock.fix(1'765'000'000'000);
        auto store = fen::open_store(dir / "data");
        if (!store) std::abort();
        (*store)->m_cost = 8;
        (*store)->t_cost = 1;
        fen::Settings settings = fen::load_settings((*store)->db);
        sim.folders.downloads_dir = dir / "downloads";
        sim.folders.documents_dir = dir / "documents";
        std::filesystem::create_directories(dir / "downloads");
        std::filesystem::create_directories(dir / "documents");
        app = std::make_unique<fen::App>(std::move(*store), settings, clock, events, shell, sim.platform());
        dispatcher = std::make_unique<fen::Dispatcher>(*app);
        shell.build_menu = [this] { return fen::tray_menu_json(fen::build_tray_menu(*app)); };
        for (const char* text : {"hello world", "https://example.com/a?b=c", "#ff8800", "42.5",
                                 "int main() {\n  return 0;\n}\n", "someone@example.org"}) {
            fen::capture_text(*app, text, std::string("editor"));
        }
        fen::Picture picture{2, 2, std::vector<uint8_t>(16, 0x7f)};
        fen::capture(*app, fen::CaptureEvent{picture, std::nullopt});
    }
    ~World() {
        dispatcher.reset();
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

World& world() {
    static World w;
    return w;
}

void request(World& w, std::string_view line) {
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
    json request = json::parse(line, nullptr, false);
    if (request.is_discarded() || !request.is_object()) return;
    auto cmd = request.find("cmd");
    if (cmd == request.end() || !cmd->is_string()) return;
    json args = request.contains("args") ? request["args"] : json::object();
    auto result = w.dispatcher->call(cmd->get<std::string>(), args);
    // Replies are written with invalid UTF-8 replaced, as the bridge writes them.
    if (result) (void)result->dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // Bounded work per input: a handful of requests.
    int budget = 8;
    while (!input.empty() && budget-- > 0) {
        auto end = input.find('\n');
        request(w, input.substr(0, end));
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    (void)w.events.take();
    return 0;
}
