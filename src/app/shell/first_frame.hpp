#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace fen {

// A web window's first frame, drawn where nobody sees it. WebKit sets a view's drawing up the
// first time the view is shown, which on a software-rendered desktop costs a quarter of a second
// or more, and a window mapped before its page has drawn shows one flat colour meanwhile. So the
// window is mapped once outside the screen, as an override-redirect window that no window manager
// moves back onto the screen or gives the focus, until the page has rendered a frame there and
// the window has drawn it; then it is unmapped and the next show draws at once. X11 only: a
// Wayland window cannot be placed out of sight. Lives on the GTK thread.
class FirstFrame {
public:
    // What the first frame is waits for the page: the first frame it renders, or, with
    // `WaitFor::FirstView`, the first one after the page said its first complete view is in place
    // (the promise window.__fennimarFirstView), so that the window comes up with its content.
    // The main window's first view waits for the page's first commands as well, so it is given
    // longer before the window is shown regardless.
    enum class WaitFor { AnyFrame, FirstView };
    FirstFrame(GtkWindow* window, WebKitWebView* view, WaitFor wait = WaitFor::AnyFrame);
    FirstFrame(const FirstFrame&) = delete;
    FirstFrame& operator=(const FirstFrame&) = delete;

    // Maps the window out of sight already, before its page has loaded, so that WebKit sets up
    // its drawing while the web process starts.
    void map_early();
    // Starts once the page has loaded (mapping the window unless map_early did); `done` runs when
    // the window has been unmapped again (also after the time limit, so a stalled web process
    // keeps nothing mapped).
    void start(std::function<void()> done);
    // Ends it early (the window is wanted on the screen now); `done` still runs.
    void finish();
    // Pending again with a new view in the same window (its page built anew in a new web
    // process, whose drawing is set up anew too); one running ends first.
    void renew(WebKitWebView* view);
    bool running() const { return state_ == State::Running; }
    bool finished() const { return state_ == State::Done; }

private:
    enum class State { Pending, Running, Done };
    static gboolean on_drawn(GtkWidget*, cairo_t*, gpointer self);
    void map_out_of_sight();

    GtkWindow* window_;
    WebKitWebView* view_;
    WaitFor wait_;
    bool mapped_ = false;
    State state_ = State::Pending;
    bool frame_rendered_ = false;
    // Whether the window has drawn since it was mapped out of sight.
    bool drawn_ = false;
    std::function<void()> done_;
};

}  // namespace fen
