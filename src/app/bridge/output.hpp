#pragma once
#include <cstdio>
#include <mutex>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/events.hpp"

namespace fen {

// Standard output, one JSON object a line. Events may come from background threads, so
// every line is written whole under a lock and flushed.
class LineOutput {
public:
    void write(const nlohmann::ordered_json& object);

private:
    std::mutex mutex_;
};

// Events as {"event": name, "payload": null} lines (with "target" for one window).
class LineEvents final : public EventSink {
public:
    explicit LineEvents(LineOutput& out) : out_(out) {}
    void emit(std::string_view name) override;
    void emit_to(std::string_view window, std::string_view name) override;

private:
    LineOutput& out_;
};

}  // namespace fen
