#pragma once
#include <gio/gio.h>

#include <functional>

namespace fen {

// Tells when an assistive program (a screen reader such as Orca, or any AT-SPI listener) starts
// listening on the accessibility bus after the program did.
//
// Why: a sandboxed web process reaches that bus through WebKit's D-Bus proxy, and the proxy's
// rules for the registry's "EventListenerRegistered" broadcast name the signal where the
// sender's bus name belongs, so the broadcast never passes. The web process learns the
// listeners once, when it starts (GetRegisteredEvents, which passes), and sends no events to a
// listener that came later. The program itself is on the bus unfiltered and hears the
// broadcast; a web process started after it knows the new listener.
//
// The bus is looked for as it comes and goes (org.a11y.Bus on the session bus), never started
// from here. `on_new_listener` runs on the GTK thread once a burst of registrations has settled
// (a screen reader registers some thirty events as it starts).
class AssistiveListeners {
public:
    AssistiveListeners(GDBusConnection* session_bus, std::function<void()> on_new_listener);
    ~AssistiveListeners();
    AssistiveListeners(const AssistiveListeners&) = delete;
    AssistiveListeners& operator=(const AssistiveListeners&) = delete;

private:
    static void on_bus_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
    static void on_bus_vanished(GDBusConnection*, const gchar*, gpointer self);
    static void on_address(GObject* source, GAsyncResult* result, gpointer self);
    static void on_connected(GObject* source, GAsyncResult* result, gpointer self);
    static void on_registered(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                              gpointer self);
    void drop_a11y_bus();

    GDBusConnection* session_ = nullptr;
    std::function<void()> on_new_listener_;
    GCancellable* cancel_ = nullptr;
    guint watch_ = 0;
    GDBusConnection* a11y_ = nullptr;
    guint subscription_ = 0;
    guint settle_ = 0;
};

}  // namespace fen
