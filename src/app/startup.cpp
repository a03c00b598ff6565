#include "app/startup.hpp"

#include <cstdio>
#include <cstdlib>

#include "app/watcher.hpp"
#include "store/retention.hpp"

namespace fen {

void fail_start(const std::string& reason) {
    std::fprintf(stderr, "error while running Fennimar: %s\n", reason.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

Result<OpenedStore> open_store_and_settings() {
    auto store = open_store(resolve_data_dir());
    if (!store) return tl::unexpected(store.error());
    Settings settings = load_settings((*store)->db);
    return OpenedStore{std::move(*store), std::move(settings)};
}

void start_background_threads(App& app) {
    start_watcher(app);
    start_retention(app);
}

}  // namespace fen
