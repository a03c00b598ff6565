#pragma once
#include <string_view>

namespace fen {

constexpr std::string_view kClipsChanged = "clips-changed";
constexpr std::string_view kSnippetsChanged = "snippets-changed";
constexpr std::string_view kStateChanged = "state-changed";
constexpr std::string_view kQuickShown = "quick-shown";
constexpr std::string_view kQuickWindow = "quick";

// Delivers back-end events (payload always null) to the front end's windows.
class EventSink {
public:
    virtual ~EventSink() = default;
    // Sends the event to every window.
    virtual void emit(std::string_view name) = 0;
    // Sends the event to the window with that label only.
    virtual void emit_to(std::string_view window, std::string_view name) = 0;
};

}  // namespace fen
