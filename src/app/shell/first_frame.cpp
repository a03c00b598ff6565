#include "app/shell/first_frame.hpp"

namespace fen {
namespace {

// The longest a window stays mapped out of sight once its page has loaded (for a page's first
// frame, and for its first view), and before.
constexpr guint kLimitMs = 3000;
constexpr guint kFirstViewLimitMs = 8000;
constexpr guint kLoadLimitMs = 10000;

// Resolves once the page has rendered a frame and sent it to the window: the task after the
// animation frame that follows the next one (a frame is sent before the next one starts).
#define FENNIMAR_TWO_FRAMES \
    "await new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 0))));"
constexpr const char* kFrameRendered = FENNIMAR_TWO_FRAMES "return true;";
// The same after the page's first complete view is in place. The load can be reported before
// the page's module script has run and made the promise, so it is waited for too.
constexpr const char* kFirstViewRendered =
    "while (!window.__fennimarFirstView) await new Promise(done => setTimeout(done, 5));"
    "await window.__fennimarFirstView;" FENNIMAR_TWO_FRAMES "return true;";
#undef FENNIMAR_TWO_FRAMES

}  // namespace

FirstFrame::FirstFrame(GtkWindow* window, WebKitWebView* view, WaitFor wait)
    : window_(window), view_(view), wait_(wait) {
    // Before any other draw handler of the view, so that a warm-up draw is never counted as one
    // the user saw.
    g_signal_connect_after(view_, "draw", G_CALLBACK(on_drawn), this);
}

void FirstFrame::map_out_of_sight() {
    GtkWidget* widget = GTK_WIDGET(window_);
    gtk_widget_realize(widget);
    gdk_window_set_override_redirect(gtk_widget_get_window(widget), TRUE);
    gtk_window_move(window_, -10000, -10000);
    gtk_widget_show(widget);
    mapped_ = true;
    drawn_ = false;
}

void FirstFrame::map_early() {
    if (state_ != State::Pending || mapped_ || gtk_widget_get_visible(GTK_WIDGET(window_))) return;
    map_out_of_sight();
    g_timeout_add(kLoadLimitMs, [](gpointer data) -> gboolean {
        auto* self = static_cast<FirstFrame*>(data);
        // The page never loaded: out of the way, and the next start shows the window at once.
        if (self->state_ == State::Pending && self->mapped_) {
            self->state_ = State::Running;
            self->finish();
        }
        return G_SOURCE_REMOVE;
    }, this);
}

void FirstFrame::start(std::function<void()> done) {
    if (state_ != State::Pending || (!mapped_ && gtk_widget_get_visible(GTK_WIDGET(window_)))) return;
    state_ = State::Running;
    done_ = std::move(done);
    if (!mapped_) map_out_of_sight();
    webkit_web_view_call_async_javascript_function(
        view_, wait_ == WaitFor::FirstView ? kFirstViewRendered : kFrameRendered, -1, nullptr, nullptr, nullptr,
        nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result,
                                                                                          nullptr)) {
                g_object_unref(value);
            }
            auto* self = static_cast<FirstFrame*>(data);
            self->frame_rendered_ = true;
            // WebKit's drawing is set up once the window has drawn, and the frame came before this
            // answer and is in the view's backing store: a window that has drawn is done.
            if (self->drawn_) {
                self->finish();
            } else {
                gtk_widget_queue_draw(GTK_WIDGET(view));
            }
        },
        this);
    g_timeout_add(wait_ == WaitFor::FirstView ? kFirstViewLimitMs : kLimitMs, [](gpointer data) -> gboolean {
        static_cast<FirstFrame*>(data)->finish();
        return G_SOURCE_REMOVE;
    }, this);
}

void FirstFrame::finish() {
    if (state_ != State::Running) return;
    state_ = State::Done;
    mapped_ = false;
    gtk_widget_hide(GTK_WIDGET(window_));
    gdk_window_set_override_redirect(gtk_widget_get_window(GTK_WIDGET(window_)), FALSE);
    if (auto done = std::move(done_)) done();
}

void FirstFrame::renew(WebKitWebView* view) {
    if (state_ == State::Running) {
        finish();
    } else if (mapped_) {
        // Mapped early for a page that is gone.
        mapped_ = false;
        gtk_widget_hide(GTK_WIDGET(window_));
        gdk_window_set_override_redirect(gtk_widget_get_window(GTK_WIDGET(window_)), FALSE);
    }
    // The old view's handler went with it. A time limit or an answer of the old page still on
    // its way may end the next warm-up early, which shows the window a little sooner at worst.
    view_ = view;
    g_signal_connect_after(view_, "draw", G_CALLBACK(on_drawn), this);
    state_ = State::Pending;
    frame_rendered_ = false;
    drawn_ = false;
}

gboolean FirstFrame::on_drawn(GtkWidget*, cairo_t*, gpointer data) {
    auto* self = static_cast<FirstFrame*>(data);
    if (self->mapped_) self->drawn_ = true;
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
