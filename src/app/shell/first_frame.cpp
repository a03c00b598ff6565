#include "app/shell/first_frame.hpp"

namespace fen {
namespace {

// The longest a window stays mapped out of sight.
constexpr guint kLimitMs = 3000;
// Resolves once the page has rendered a frame: the task after its next animation frame.
constexpr const char* kFrameRendered =
    "await new Promise(done => requestAnimationFrame(() => setTimeout(done, 0))); return true;";

}  // namespace

FirstFrame::FirstFrame(GtkWindow* window, WebKitWebView* view) : window_(window), view_(view) {
    // Before any other draw handler of the view, so that a warm-up draw is never counted as one
    // the user saw.
    g_signal_connect_after(view_, "draw", G_CALLBACK(on_drawn), this);
}

void FirstFrame::start(std::function<void()> done) {
    GtkWidget* widget = GTK_WIDGET(window_);
    if (state_ != State::Pending || gtk_widget_get_visible(widget)) return;
    state_ = State::Running;
    done_ = std::move(done);
    gtk_widget_realize(widget);
    gdk_window_set_override_redirect(gtk_widget_get_window(widget), TRUE);
    gtk_window_move(window_, -10000, -10000);
    gtk_widget_show(widget);
    webkit_web_view_call_async_javascript_function(
        view_, kFrameRendered, -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result,
                                                                                          nullptr)) {
                g_object_unref(value);
            }
            static_cast<FirstFrame*>(data)->frame_rendered_ = true;
        },
        this);
    g_timeout_add(kLimitMs, [](gpointer data) -> gboolean {
        static_cast<FirstFrame*>(data)->finish();
        return G_SOURCE_REMOVE;
    }, this);
}

void FirstFrame::finish() {
    if (state_ != State::Running) return;
    state_ = State::Done;
    gtk_widget_hide(GTK_WIDGET(window_));
    gdk_window_set_override_redirect(gtk_widget_get_window(GTK_WIDGET(window_)), FALSE);
    if (auto done = std::move(done_)) done();
}

gboolean FirstFrame::on_drawn(GtkWidget*, cairo_t*, gpointer data) {
    auto* self = static_cast<FirstFrame*>(data);
    // Done once the page has rendered a frame while shown and the window has drawn it.
    if (self->state_ == State::Running && self->frame_rendered_) {
        g_idle_add([](gpointer frame) -> gboolean {
            static_cast<FirstFrame*>(frame)->finish();
            return G_SOURCE_REMOVE;
        }, self);
    }
    return FALSE;
}

}  // namespace fen
