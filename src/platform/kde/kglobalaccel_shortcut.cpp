/*
 * Registers one action with KDE's shortcut service over the session bus and calls back when its
 * keys are pressed. open checks that the service runs, registers the action, asks for the path of
 * its component and subscribes to the press signal there; set_keys then binds the keys. on_signal
 * filters the signals down to this action, and the destructor unsubscribes and sets the action
 * inactive. The object owns the bus reference, and its method calls wait for their answers.
 */
#include "platform/kde/kglobalaccel_shortcut.hpp"

#include <gio/gio.h>

#include <cstring>

namespace fen {
namespace {

constexpr const char* kService = "org.kde.kglobalaccel";
constexpr const char* kPath = "/kglobalaccel";
constexpr const char* kInterface = "org.kde.KGlobalAccel";
constexpr const char* kComponentInterface = "org.kde.kglobalaccel.Component";
// The component is the program's desktop entry; the action, quick paste.
constexpr const char* kComponent = "com.fennimar.app";
constexpr const char* kAction = "quick-paste";
constexpr int kTimeoutMs = 3000;
// setShortcut's flags: the keys are present now, and taken as given rather than replaced by what
// the service remembers from an earlier run.
constexpr guint32 kSetPresent = 2;
constexpr guint32 kNoAutoloading = 4;

// The action's id as the service names it: component, action, and their names for people.
GVariant* action_id() {
    // Order matters, as the service reads the entries by position. The result is floating, and the
    // @as in each caller takes it over, so every call needs a new one.
    const char* id[] = {kComponent, kAction, "Fennimar", "Quick paste"};
    return g_variant_new_strv(id, 4);
}

// Waits up to 3000 ms and does not start the service. The caller must unref the result; on failure
// the error's text is copied before the error is freed.
Result<GVariant*> call(GDBusConnection* bus, const char* method, GVariant* parameters, const GVariantType* reply) {
    GError* error = nullptr;
    GVariant* result = g_dbus_connection_call_sync(bus, kService, kPath, kInterface, method, parameters, reply,
                                                   G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutMs, nullptr, &error);
    if (!result) {
        std::string text = error ? error->message : "no answer";
        g_clear_error(&error);
        return fail(text);
    }
    return result;
}

}  // namespace

Result<std::unique_ptr<KGlobalAccelShortcut>> KGlobalAccelShortcut::open(std::function<void()> pressed) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::string text = error ? error->message : "no session bus";
        g_clear_error(&error);
        return fail("no session bus for KDE's shortcuts (" + text + ")");
    }
    // Only a service that runs: asking would otherwise start a lone kglobalaccel outside Plasma.
    GVariant* owner = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", kService), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, nullptr);
    gboolean running = FALSE;
    if (owner) {
        g_variant_get(owner, "(b)", &running);
        g_variant_unref(owner);
    }
    if (!running) {
        // No object owns the bus reference yet; once the shortcut is made its destructor releases
        // it, on the failing returns too.
        g_object_unref(bus);
        return fail("KDE's shortcut service is not running");
    }
    std::unique_ptr<KGlobalAccelShortcut> shortcut(new KGlobalAccelShortcut(bus, std::move(pressed)));
    auto registered = call(bus, "doRegister", g_variant_new("(@as)", action_id()), nullptr);
    if (!registered) return fail("KDE's shortcut service refused the action (" + registered.error().text + ")");
    g_variant_unref(*registered);
    auto component = call(bus, "getComponent", g_variant_new("(s)", kComponent), G_VARIANT_TYPE("(o)"));
    if (!component) return fail("KDE's shortcut service has no component for us (" + component.error().text + ")");
    const char* path = nullptr;
    g_variant_get(*component, "(&o)", &path);
    // Only the service's own signals: any program on the bus could send one by that name.
    shortcut->subscription_ = g_dbus_connection_signal_subscribe(
        bus, kService, kComponentInterface, "globalShortcutPressed", path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &KGlobalAccelShortcut::on_signal, shortcut.get(), nullptr);
    // path points into this reply, so the reply is released only after the subscription has copied
    // the path.
    g_variant_unref(*component);
    return shortcut;
}

KGlobalAccelShortcut::KGlobalAccelShortcut(GDBusConnection* bus, std::function<void()> pressed)
    : bus_(bus), pressed_(std::move(pressed)) {}

// Stops the signals first, then waits for the service's answer to setInactive, whose failure is
// ignored. The flush sends what is still queued before the reference is dropped.
KGlobalAccelShortcut::~KGlobalAccelShortcut() {
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    if (auto done = call(bus_, "setInactive", g_variant_new("(@as)", action_id()), nullptr)) g_variant_unref(*done);
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
}

void KGlobalAccelShortcut::on_signal(GDBusConnection*, const char*, const char*, const char*, const char*,
                                     GVariant* parameters, void* data) {
    auto* self = static_cast<KGlobalAccelShortcut*>(data);
    const char* component = nullptr;
    const char* action = nullptr;
    gint64 timestamp = 0;
    // g_variant_get needs a value that fits its format, so a signal of another shape is dropped
    // before the read.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssx)"))) return;
    g_variant_get(parameters, "(&s&sx)", &component, &action, &timestamp);
    // The subscription matches the signal's name and path, not its arguments, so both names are
    // compared here.
    if (std::strcmp(component, kComponent) == 0 && std::strcmp(action, kAction) == 0) self->pressed_();
}

Status KGlobalAccelShortcut::set_keys(int qt_key) {
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("ai"));
    g_variant_builder_add(&keys, "i", qt_key);
    // The ai in the format ends the builder and takes its contents, so keys needs no clearing
    // afterwards.
    auto set = call(bus_, "setShortcut", g_variant_new("(@asaiu)", action_id(), &keys, kSetPresent | kNoAutoloading),
                    G_VARIANT_TYPE("(ai)"));
    if (!set) return fail("KDE's shortcut service refused it: " + set.error().text);
    GVariantIter* given = nullptr;
    g_variant_get(*set, "(ai)", &given);
    bool ours = false;
    gint32 key = 0;
    // The reply lists the keys the action was given, which need not be those asked for. Asked for
    // 268435542 (Meta+V), a list with that number is success; an empty list, or one with only 0,
    // is a failure.
    while (g_variant_iter_next(given, "i", &key)) {
        if (key == qt_key) ours = true;
    }
    g_variant_iter_free(given);
    g_variant_unref(*set);
    if (!ours) return fail("KDE gives these keys to another action");
    return {};
}

}  // namespace fen
