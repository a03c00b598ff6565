#include "app/cli/desktop_module.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "base/start_trace.hpp"

namespace fen::cli {
namespace {

constexpr const char* kModuleName = "fennimar-desktop.so";
constexpr const char* kEntry = "fennimar_desktop_main";
using Entry = int (*)(int, char**);

std::string folder_of(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

std::string own_path() {
    std::vector<char> buffer(4096);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

int start_desktop(int argc, char** argv) {
    start_trace("exec");
    const std::string folder = folder_of(own_path());
    // Beside the program in the build tree; installed, where the install put it relative to
    // the program's folder (so any prefix works).
    const std::string places[] = {folder + "/" + kModuleName, folder + "/" FENNIMAR_DESKTOP_MODULE};
    std::string why = "the desktop module is missing";
    for (const auto& place : places) {
        if (access(place.c_str(), F_OK) != 0) continue;
        // Global, as if linked: GTK's and GIO's own modules resolve against these libraries.
        void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!module) {
            why = dlerror();
            break;
        }
        auto entry = reinterpret_cast<Entry>(dlsym(module, kEntry));
        if (!entry) {
            why = dlerror();
            break;
        }
        start_trace("module loaded");
        return entry(argc, argv);
    }
    std::fprintf(stderr, "error while running Fennimar: %s\n", why.c_str());
    return 1;
}

}  // namespace fen::cli
