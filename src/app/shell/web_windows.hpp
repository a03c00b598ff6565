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

// Builds the window "main" ("index.html", 1180 × 760, at least 860 × 560, centred, framed),
// hidden. Closing it hides it.
WebWindow build_main_window(const WebSetup& setup);
// Builds the window "quick" ("index.html?window=quick", 720 × 480, fixed size, no frame, above
// other windows, not in the taskbar), hidden, with its view in the main view's web process
// when `processes` is Shared.
WebWindow build_quick_window(const WebSetup& setup, const WebWindow& main, WebProcesses processes);

}  // namespace fen
