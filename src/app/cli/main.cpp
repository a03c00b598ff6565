// fennimar: the program people start. A command (`fennimar list`, `fennimar add`) is the
// command line's: it runs in the running instance over the session bus, prints the answer
// and ends, without ever loading the desktop libraries. Anything else starts the desktop
// program, loaded from its module.
#include <string>
#include <vector>

#include "app/cli/desktop_module.hpp"
#include "app/cli/remote.hpp"
#include "app/cli/request.hpp"
#include "app/cli/run.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (fen::cli::is_command_line(args)) return fen::cli::run_command_line(args, fen::cli::own_path());
    // A key bound to "fennimar --quick" hands over to the running instance without loading the
    // desktop; with none running, the desktop starts with the quick window.
    if (args.size() == 1 && (args[0] == "--quick" || args[0] == "--show")) {
        fen::cli::Remote remote;
        std::string error;
        if (remote.connect(error) && remote.activate_action(args[0] == "--quick" ? "quick" : "show")) return 0;
    }
    return fen::cli::start_desktop(argc, argv);
}
