#include "app/shell/start_trace_views.hpp"

#include <string>
#include <vector>

#include "base/start_trace.hpp"

namespace fen {
namespace {

// Runs in both pages before their own script. Times are the page's clock (milliseconds since
// the epoch). A step counts as rendered in the task after the animation frame in which its
// element was first in the document, as the benchmark's quick-window probe does; the list's
// arrival in the document is told as well, since a window unmapped meanwhile (after drawing
// it out of sight) holds its animation frames back until it is on the screen.
constexpr const char* kPageScript = R"JS((() => {
  const page = new URLSearchParams(location.search).get('window') === 'quick' ? 'quick' : 'main';
  const post = (step) => window.webkit.messageHandlers.startTrace.postMessage(
      {page, step, at: performance.timeOrigin + performance.now()});
  post('document start');
  document.addEventListener('DOMContentLoaded', () => post('DOMContentLoaded'));
  // The page's own steps, marked with performance.mark.
  new PerformanceObserver((marks) => {
    for (const mark of marks.getEntries()) {
      window.webkit.messageHandlers.startTrace.postMessage(
          {page, step: mark.name, at: performance.timeOrigin + mark.startTime});
    }
  }).observe({type: 'mark'});
  if (page !== 'main') return;
  const steps = [
    ['sidebar rendered', () => document.querySelector('.main-window')],
    ['list rendered', () => {
      const count = document.querySelector('[data-testid=clip-count]');
      return (count && count.textContent !== '') || document.querySelector('.lock');
    }],
  ];
  const check = () => {
    while (steps.length && steps[0][1]()) {
      const step = steps.shift()[0];
      if (step === 'list rendered') post('list in the document');
      requestAnimationFrame(() => setTimeout(() => post(step), 0));
    }
    if (!steps.length) watch.disconnect();
  };
  const watch = new MutationObserver(check);
  watch.observe(document, {childList: true, subtree: true, characterData: true});
})();)JS";

struct Views {
    WebWindow main;
    WebWindow quick;
    bool main_on_screen = false;
    // Draws of the main view while on the screen, and when its list was rendered (monotonic).
    std::vector<double> main_draws;
    double main_mapped = 0;
    double list_in_document = 0;
    double list_rendered = 0;
    bool list_drawn = false;
};

Views& views() {
    static Views v;
    return v;
}

std::string label_of(WebKitWebView* view) {
    return view == views().main.view ? "main" : "quick";
}

// The page's clock to the monotonic one.
double page_to_monotonic(double epoch_ms) {
    const double real_now = static_cast<double>(g_get_real_time()) / 1000.0;
    return start_trace_now() - (real_now - epoch_ms);
}

void check_list_drawn() {
    Views& v = views();
    // A list that was in the document before the window came on the screen was drawn out of
    // sight: the first draw on the screen shows it.
    const bool before_map = v.list_in_document > 0 && v.main_mapped > 0 && v.list_in_document < v.main_mapped;
    const double since = before_map ? v.main_mapped : v.list_rendered;
    if (v.list_drawn || since == 0) return;
    for (const double at : v.main_draws) {
        if (at >= since) {
            v.list_drawn = true;
            start_trace("main list drawn", at);
            return;
        }
    }
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    const char* what = event == WEBKIT_LOAD_STARTED     ? "load started"
                       : event == WEBKIT_LOAD_COMMITTED ? "page received"
                       : event == WEBKIT_LOAD_FINISHED  ? "page loaded"
                                                        : nullptr;
    if (what) start_trace_once(label_of(view) + " " + what);
}

void on_page_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    JSCValue* message = webkit_javascript_result_get_js_value(result);
    JSCValue* page = jsc_value_object_get_property(message, "page");
    JSCValue* step = jsc_value_object_get_property(message, "step");
    JSCValue* at = jsc_value_object_get_property(message, "at");
    char* page_text = jsc_value_to_string(page);
    char* step_text = jsc_value_to_string(step);
    const double when = page_to_monotonic(jsc_value_to_double(at));
    const std::string name = std::string(page_text) + " " + step_text;
    start_trace_once(name, when);
    if (name == "main list in the document") views().list_in_document = when;
    if (name == "main list rendered") views().list_rendered = when;
    check_list_drawn();
    g_free(page_text);
    g_free(step_text);
    g_object_unref(page);
    g_object_unref(step);
    g_object_unref(at);
}

gboolean on_main_drawn(GtkWidget*, cairo_t*, gpointer) {
    Views& v = views();
    if (!v.main_on_screen) {
        start_trace_once("main first draw, out of sight");
        return FALSE;
    }
    start_trace_once("main first draw on the screen");
    if (!v.list_drawn) {
        v.main_draws.push_back(start_trace_now());
        check_list_drawn();
    }
    return FALSE;
}

// A window mapped far outside the screen draws its first frame out of sight (first_frame.hpp).
gboolean on_main_mapped(GtkWidget* window, GdkEvent*, gpointer) {
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
    Views& v = views();
    v.main_on_screen = x > -5000 && y > -5000;
    if (v.main_on_screen && v.main_mapped == 0) v.main_mapped = start_trace_now();
    start_trace_once(v.main_on_screen ? "main mapped" : "main mapped out of sight");
    check_list_drawn();
    return FALSE;
}

gboolean on_main_unmapped(GtkWidget*, GdkEvent*, gpointer) {
    views().main_on_screen = false;
    return FALSE;
}

}  // namespace

void trace_web_setup(const WebSetup& setup) {
    if (!start_trace_on()) return;
    start_trace("web context");
    g_signal_connect(setup.context, "initialize-web-extensions",
                     G_CALLBACK(+[](WebKitWebContext*, gpointer) { start_trace("web process launching"); }), nullptr);
    WebKitUserScript* script =
        webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(setup.content, script);
    webkit_user_script_unref(script);
    g_signal_connect(setup.content, "script-message-received::startTrace", G_CALLBACK(on_page_message), nullptr);
    webkit_user_content_manager_register_script_message_handler(setup.content, "startTrace");
}

void trace_windows(const WebWindow& main, const WebWindow& quick) {
    if (!start_trace_on()) return;
    start_trace("windows built");
    views().main = main;
    views().quick = quick;
    for (WebKitWebView* view : {main.view, quick.view}) {
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    }
    g_signal_connect_after(main.view, "draw", G_CALLBACK(on_main_drawn), nullptr);
    g_signal_connect(main.window, "map-event", G_CALLBACK(on_main_mapped), nullptr);
    g_signal_connect(main.window, "unmap-event", G_CALLBACK(on_main_unmapped), nullptr);
}

}  // namespace fen
