#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace fen {

// One of the two windows: a GTK window holding a web view of one of the app's pages.
struct WebWindow {
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
};

// How the two views get their web processes: one shared process (the quick view is created
// related to the main view), or one each.
enum class WebProcesses { Shared, Separate };

// The web views' common ground: one context on an ephemeral data store with the app's scheme,
// one content manager (where the "ipc" handler is registered) and one settings object.
struct WebSetup {
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* content = nullptr;
    WebKitSettings* settings = nullptr;
};

// Whether the web processes may run in WebKit's sandbox: it needs the session bus (its D-Bus
// proxy fails without one) and bubblewrap with user namespaces.
enum class Sandbox { IfSupported, Off };

// The context, content manager and settings, hardened: no developer tools unless
// FENNIMAR_DEVTOOLS=1, no GPU, no windows opened by script, the web-process sandbox where
// the system supports it.
WebSetup create_web_setup(Sandbox sandbox);

// Builds the window "main" ("index.html", 1180 × 760, at least 600 × 420, centred, framed),
// hidden. Closing it hides it.
WebWindow build_main_window(const WebSetup& setup);
// Builds the window "quick" (720 × 480, fixed size, no frame, above other windows, not in the
// taskbar), hidden, with its view in the main view's web process when `processes` is Shared.
// Its page is loaded by load_quick_page, so that a start that shows the main window can leave
// it until the main window is on the screen.
WebWindow build_quick_window(const WebSetup& setup, const WebWindow& main, WebProcesses processes);
// Loads "index.html?window=quick" into the quick window's view.
void load_quick_page(const WebWindow& quick);

// For pages built anew in a new web process: a view for each page, in one process when
// `processes` is Shared (the quick view related to the main view), hardened as the first ones;
// replace_view puts it into its window in place of the old one, which goes with its page and,
// once no view is left in it, its web process. load_main_page loads "index.html", at `place`
// when that is the address of an earlier main page (the view it showed is kept there).
WebKitWebView* new_main_view(const WebSetup& setup);
WebKitWebView* new_quick_view(const WebSetup& setup, WebKitWebView* main, WebProcesses processes);
void replace_view(WebWindow& w, WebKitWebView* view);
void load_main_page(const WebWindow& main, const char* place = nullptr);

// Starts create_web_setup's sandbox test (it spawns bubblewrap) on a thread of its own, so that
// it runs while GTK starts.
void check_sandbox_early();

}  // namespace fen
