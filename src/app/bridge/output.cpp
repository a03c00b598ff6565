#include "app/bridge/output.hpp"

#include <string>

namespace fen {

void LineOutput::write(const nlohmann::ordered_json& object) {
    std::string line = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void LineEvents::emit(std::string_view name) {
    nlohmann::ordered_json line;
    line["event"] = name;
    line["payload"] = nullptr;
    out_.write(line);
}

void LineEvents::emit_to(std::string_view window, std::string_view name) {
    nlohmann::ordered_json line;
    line["event"] = name;
    line["payload"] = nullptr;
    line["target"] = window;
    out_.write(line);
}

}  // namespace fen
