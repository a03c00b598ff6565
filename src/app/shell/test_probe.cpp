/*
 * Answers JSON requests, one per line, over a Unix socket, with timings, window states or the
 * result of a script run in a page. For each client the control goes round a loop of callbacks:
 * `read_next` queues a read, `line_read` takes the line, `handle` answers it or starts a script,
 * and `evaluated` finishes the script's answer. Each path ends in `read_next` or in closing the
 * connection, so a client has one operation pending at a time and gets its replies in the order of
 * its requests.
 */
#include "app/shell/test_probe.hpp"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "app/shell/gtk_shell.hpp"

namespace fen {
namespace {

using json = nlohmann::json;

// One client's state, passed as the user data of each callback. It owns a reference to `socket`
// and to `in`; `out` is borrowed from the socket, so it is not released on its own.
struct Connection {
    GtkShell* shell;
    GSocketConnection* socket;
    GDataInputStream* in;
    GOutputStream* out;
};

// Declared ahead because the callbacks form a circle: `handle` and `evaluated` need it, and it
// leads back to them through `line_read`.
void read_next(Connection* c);

// An unindented dump escapes newlines inside strings, so a reply stays on one line and the newline
// added here marks its end. The write blocks the calling thread until it is done.
void write_reply(Connection* c, const json& reply) {
    const std::string line = reply.dump() + "\n";
    g_output_stream_write_all(c->out, line.data(), line.size(), nullptr, nullptr, nullptr);
}

// Call it only with no read or script pending, since their callbacks would receive the deleted
// pointer.
void close_connection(Connection* c) {
    g_object_unref(c->in);
    g_object_unref(c->socket);
    delete c;
}


void evaluated(GObject* source, GAsyncResult* result, gpointer data) {
    auto* c = static_cast<Connection*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        write_reply(c, {{"error", error ? error->message : "no value"}});
        g_clear_error(&error);
    } else {
        // A body that returns nothing gives undefined, which has no JSON form; the reply then
        // keeps this null.
        json reply = {{"ok", nullptr}};
        if (!jsc_value_is_undefined(value)) {
            char* text = jsc_value_to_json(value, 0);
            if (text) reply["ok"] = json::parse(text, nullptr, false);
            g_free(text);
        }
        g_object_unref(value);
        write_reply(c, reply);
    }
    read_next(c);
}

void handle(Connection* c, const std::string& line) {
    json request = json::parse(line, nullptr, false);
    if (!request.is_object()) {
        write_reply(c, {{"error", "not a JSON object"}});
        read_next(c);
        return;
    }
    // Only the key's presence counts, so {"trace": false} is answered as well. A request with
    // several keys gets the first match: trace, then windows, then eval.
    if (request.contains("trace")) {
        ShellTrace& t = c->shell->trace();
        json draws = json::array();
        // The count is capped by the size of the array, so draws counted beyond it are never read
        // from it.
        for (int i = 0; i < std::min<int>(t.quick_draw_count.load(), ShellTrace::kQuickDraws); ++i) {
            draws.push_back(t.quick_draws_ms[i].load());
        }
        write_reply(c, {{"ok",
                         {{"startedMs", t.started_ms.load()},
                          {"windowsBuiltMs", t.windows_built_ms.load()},
                          {"shortcutMs", t.shortcut_ms.load()},
                          {"readyMs", t.ready_ms.load()},
                          {"mainLoadedMs", t.main_loaded_ms.load()},
                          {"quickLoadedMs", t.quick_loaded_ms.load()},
                          {"keyPressMs", t.key_press_ms.load()},
                          {"quickMappedMs", t.quick_mapped_ms.load()},
                          {"quickDrawsMs", draws},
                          {"quickWarmedUp", t.quick_warmed_up.load()}}}});
        read_next(c);
        return;
    }
    if (request.contains("windows")) {
        // Whether each window is shown and has the keyboard, as GTK knows it (the probe runs on
        // the GTK thread); works alike on X11 and Wayland.
        json windows = json::object();
        for (const char* label : {"main", "quick"}) {
            GtkWindow* window = c->shell->window(label);
            windows[label] = {{"visible", window && gtk_widget_get_visible(GTK_WIDGET(window))},
                              {"active", window && gtk_window_is_active(window)}};
        }
        // The tray menu as the program draws it itself (for hosts that ask with ContextMenu).
        windows["trayMenu"] = {{"visible", c->shell->tray_menu_shown()}};
        write_reply(c, {{"ok", windows}});
        read_next(c);
        return;
    }
    // A request that names no window goes to the main one.
    const std::string label = request.value("window", "main");
    WebKitWebView* view = c->shell->view(label);
    if (!view || !request.contains("eval") || !request["eval"].is_string()) {
        write_reply(c, {{"error", "needs eval and a window of main or quick"}});
        read_next(c);
        return;
    }
    const std::string script = request["eval"].get<std::string>();
    // No read is queued here: `evaluated` does that once the script has settled, so a long await
    // holds up this client's next request, and `c` stays alive until then.
    webkit_web_view_call_async_javascript_function(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                                   nullptr, nullptr, nullptr, evaluated, c);
}

void line_read(GObject* source, GAsyncResult* result, gpointer data) {
    auto* c = static_cast<Connection*>(data);
    gsize length = 0;
    char* line = g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), result, &length, nullptr);
    // Null stands for the end of the stream as well as for a read error; both end the connection.
    if (!line) {
        close_connection(c);
        return;
    }
    std::string text(line, length);
    g_free(line);
    handle(c, text);
}

void read_next(Connection* c) {
    g_data_input_stream_read_line_async(c->in, G_PRIORITY_DEFAULT, nullptr, line_read, c);
}

gboolean incoming(GSocketService*, GSocketConnection* socket, GObject*, gpointer data) {
    // The connection needs a reference of its own to outlast this signal handler;
    // `close_connection` gives it back.
    auto* c = new Connection{static_cast<GtkShell*>(data), G_SOCKET_CONNECTION(g_object_ref(socket)), nullptr, nullptr};
    c->in = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(socket)));
    c->out = g_io_stream_get_output_stream(G_IO_STREAM(socket));
    read_next(c);
    return TRUE;
}

}  // namespace

bool start_test_probe(GtkShell& shell) {
    const char* path = std::getenv("FENNIMAR_TEST_PROBE");
    if (!path || !*path) return true;
    // A socket file left by an earlier run would make the bind fail with the address in use.
    unlink(path);
    GSocketService* service = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new(path);
    // The bind creates the socket file under this mask, so group and others get no access from the
    // first moment. The mask belongs to the whole process, hence it is put back right after,
    // whether or not the bind worked.
    const mode_t old_mask = umask(0077);
    const gboolean ok = g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                                      G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr);
    umask(old_mask);
    g_object_unref(address);
    if (!ok) return false;
    // The service keeps this bare pointer, so the shell must outlive it.
    g_signal_connect(service, "incoming", G_CALLBACK(incoming), &shell);
    g_socket_service_start(service);
    return true;  // the service lives as long as the program
}

}  // namespace fen
