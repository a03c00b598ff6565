#include "app/shell/gtk_thread.hpp"

#include <glib.h>

#include <thread>

namespace fen {
namespace {

std::thread::id gtk_thread_id;

gboolean run_posted(gpointer data) {
    auto* fn = static_cast<std::function<void()>*>(data);
    (*fn)();
    return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void mark_gtk_thread() {
    gtk_thread_id = std::this_thread::get_id();
}

bool on_gtk_thread() {
    return std::this_thread::get_id() == gtk_thread_id;
}

void post_to_gtk(std::function<void()> fn) {
    if (on_gtk_thread()) {
        fn();
        return;
    }
    // The default main context is the one the GTK loop runs; high priority so that window
    // work is not queued behind redraws.
    g_main_context_invoke_full(nullptr, G_PRIORITY_HIGH_IDLE, run_posted, new std::function<void()>(std::move(fn)),
                               free_posted);
}

}  // namespace fen
