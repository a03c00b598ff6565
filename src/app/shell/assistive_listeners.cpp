/*
 * Follows the accessibility bus through a chain of callbacks and turns each burst of registrations
 * into one call of on_new_listener_. The name watch leads to on_bus_appeared, on_address and
 * on_connected, which keeps the connection and subscribes; on_registered then restarts a timer at
 * every broadcast. drop_a11y_bus takes down the connection, subscription and timer together. The
 * callbacks carry a bare pointer to the object, so the destructor has to stop them all.
 */
#include "app/shell/assistive_listeners.hpp"

#include <utility>

namespace fen {
namespace {

// A screen reader registers its events one call after another; the burst is over well within this.
constexpr guint kSettleMs = 400;

}  // namespace

AssistiveListeners::AssistiveListeners(GDBusConnection* session_bus, std::function<void()> on_new_listener)
    : session_(G_DBUS_CONNECTION(g_object_ref(session_bus))), on_new_listener_(std::move(on_new_listener)) {
    cancel_ = g_cancellable_new();
    // The watch also reports a name that is already owned, so a bus that was up before this object
    // is found the same way as a later one.
    watch_ = g_bus_watch_name_on_connection(session_, "org.a11y.Bus", G_BUS_NAME_WATCHER_FLAGS_NONE, on_bus_appeared,
                                            on_bus_vanished, this, nullptr);
}

AssistiveListeners::~AssistiveListeners() {
    // Ends a pending address call or connection attempt. Its callback still runs afterwards, but
    // gets a null result and returns before it uses the object.
    g_cancellable_cancel(cancel_);
    if (watch_) g_bus_unwatch_name(watch_);
    drop_a11y_bus();
    g_object_unref(cancel_);
    g_object_unref(session_);
}

void AssistiveListeners::drop_a11y_bus() {
    // A burst still settling is dropped with its bus and is not reported. Each member is cleared
    // once released, so this can run at any stage of the chain, and more than once.
    if (settle_) g_source_remove(settle_);
    settle_ = 0;
    if (a11y_ && subscription_) g_dbus_connection_signal_unsubscribe(a11y_, subscription_);
    subscription_ = 0;
    if (a11y_) g_object_unref(a11y_);
    a11y_ = nullptr;
}

void AssistiveListeners::on_bus_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<AssistiveListeners*>(data);
    g_dbus_connection_call(self->session_, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                           G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, self->cancel_, on_address,
                           self);
}

void AssistiveListeners::on_bus_vanished(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<AssistiveListeners*>(data)->drop_a11y_bus();
}

void AssistiveListeners::on_address(GObject* source, GAsyncResult* result, gpointer data) {
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    // Cancelled (the watch is gone) or no bus after all: nothing to listen to.
    if (!reply) return;
    auto* self = static_cast<AssistiveListeners*>(data);
    const gchar* address = nullptr;
    // "&s" borrows the text from the reply, which therefore stays alive until the address has been
    // handed on.
    g_variant_get(reply, "(&s)", &address);
    g_dbus_connection_new_for_address(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, self->cancel_, on_connected, self);
    g_variant_unref(reply);
}

void AssistiveListeners::on_connected(GObject*, GAsyncResult* result, gpointer data) {
    GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, nullptr);
    if (!bus) return;
    auto* self = static_cast<AssistiveListeners*>(data);
    // If an earlier connection is still held, it goes first, with its subscription; otherwise both
    // would leak when the members are overwritten.
    self->drop_a11y_bus();
    self->a11y_ = bus;
    // Only the registry's own broadcast: anyone else on the bus could send a signal of that name.
    self->subscription_ = g_dbus_connection_signal_subscribe(
        bus, "org.a11y.atspi.Registry", "org.a11y.atspi.Registry", "EventListenerRegistered",
        "/org/a11y/atspi/registry", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_registered, self, nullptr);
}

void AssistiveListeners::on_registered(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                       GVariant*, gpointer data) {
    auto* self = static_cast<AssistiveListeners*>(data);
    // Each registration starts the wait again: broadcasts at 0, 100 and 300 ms give a single call
    // at about 700 ms.
    if (self->settle_) g_source_remove(self->settle_);
    self->settle_ = g_timeout_add(kSettleMs, [](gpointer data) -> gboolean {
        auto* self = static_cast<AssistiveListeners*>(data);
        // Returning G_SOURCE_REMOVE destroys this source, so its id is forgotten first; a later
        // drop or registration would otherwise try to remove a source that is gone.
        self->settle_ = 0;
        self->on_new_listener_();
        return G_SOURCE_REMOVE;
    }, self);
}

}  // namespace fen
