#pragma once
#include <functional>
#include <future>
#include <type_traits>

namespace fen {

// The GTK thread owns every window, the web views, the tray icon and the shortcut grab.
// Other threads (commands, the watcher, retention, pastes) reach them only through these.

// Marks the calling thread as the GTK thread; called once, before the main loop runs.
void mark_gtk_thread();
bool on_gtk_thread();

// Runs the function on the GTK thread: at once when called there, else at the loop's next turn.
void post_to_gtk(std::function<void()> fn);

// Runs the function on the GTK thread and waits for its result. Never call it while holding a
// lock that the GTK thread might wait for.
template <class F>
auto call_on_gtk(F&& fn) -> std::invoke_result_t<F> {
    using T = std::invoke_result_t<F>;
    if (on_gtk_thread()) return fn();
    std::promise<T> promise;
    auto future = promise.get_future();
    post_to_gtk([&]() {
        if constexpr (std::is_void_v<T>) {
            fn();
            promise.set_value();
        } else {
            promise.set_value(fn());
        }
    });
    return future.get();
}

}  // namespace fen
