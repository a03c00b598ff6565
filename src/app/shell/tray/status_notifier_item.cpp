/*
 * Exports the tray icon as an object on the session bus and keeps it registered with the tray
 * host's watcher. The create function builds the object, exports it, then starts owning a bus name
 * and watching for the watcher; those two events arrive later, in either order, and each leads to
 * register_with_watcher, which sends nothing until both have happened. The answer, like the
 * watcher's coming and going, is passed on through the changed callback. Hosts read the icon
 * through property(), which answers from fields that set_look replaces before it signals the
 * change.
 */
#include "app/shell/tray/status_notifier_item.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstring>

namespace fen {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kInterface = "org.kde.StatusNotifierItem";

// GDBus checks incoming calls against this description before they reach on_method_call, so the
// argument formats unpacked there must agree with the types given here. A property added here also
// needs a branch in property(), or reading it ends in an error.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The element type has to be given because an empty array has no child to take it from. The result
// is a floating reference, which whoever receives it takes over.
GVariant* empty_pixmaps() {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

}  // namespace

// Takes its own reference to the bus, so the caller may drop its own as soon as create returns.
// Nothing is exported here; that is left to create, which can report a failure.
StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, std::string menu_path, Callbacks callbacks)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      menu_path_(std::move(menu_path)),
      callbacks_(std::move(callbacks)),
      cancellable_(g_cancellable_new()) {
    static int count = 0;
    // The counter keeps names apart within one process: in process 4321 the second item asks for
    // org.kde.StatusNotifierItem-4321-2.
    bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    pixmaps_ = g_variant_ref_sink(pixmaps_variant(app_icon_pixmaps()));
    // Some hosts draw a "missing icon" for a name their theme lacks instead of the pixmaps, so the
    // name is given only once the icon is installed.
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), kAppIconName)) theme_icon_ = kAppIconName;
    // Two strings are kept because set_look empties icon_name_ for the other looks and needs
    // theme_icon_ to bring the name back. Both stay empty when the theme lacks the icon.
    icon_name_ = theme_icon_;
}

Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(GDBusConnection* bus, std::string menu_path,
                                                                       Callbacks callbacks) {
    // From here on an early return runs the destructor, which skips every id that is still 0.
    std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(bus, std::move(menu_path), std::move(callbacks)));

    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
    if (!node) {
        std::string text = error->message;
        g_error_free(error);
        return fail(text);
    }
    // There is no setter, as all the properties are read-only.
    static const GDBusInterfaceVTable vtable = {on_method_call, on_get_property, nullptr, {}};
    // The raw pointer stays valid when the unique_ptr is moved to the caller, since the object
    // itself stays where it is. The export comes before the name is requested, so a host that
    // learns the name finds the object already there.
    item->object_id_ = g_dbus_connection_register_object(bus, kPath, node->interfaces[0], &vtable, item.get(),
                                                         nullptr, &error);
    // The registration holds its own reference to the interface description, so the node can be
    // released whether or not it succeeded.
    g_dbus_node_info_unref(node);
    if (item->object_id_ == 0) {
        std::string text = error->message;
        g_error_free(error);
        return fail(text);
    }

    // Whether a watcher is there now decides which icon shows first, before the watch reports it.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    // With no answer within the 2000 ms the flag stays false; the watch set up below still reports
    // a watcher later.
    if (reply) {
        gboolean has_owner = FALSE;
        g_variant_get(reply, "(b)", &has_owner);
        item->watcher_at_start_ = has_owner;
        g_variant_unref(reply);
    }

    // The callbacks for the name and the watcher run from the main loop, not inside these calls,
    // so the caller has its item before the first of them arrives.
    item->own_id_ = g_bus_own_name_on_connection(bus, item->bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                                 on_name_acquired, on_name_lost, item.get(), nullptr);
    item->watch_id_ = g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                     on_watcher_appeared, on_watcher_vanished, item.get(), nullptr);
    return item;
}

// Cancelling makes a pending registration end with G_IO_ERROR_CANCELLED, which on_registered
// checks before it uses its pointer to this item. The bus is released last because unregistering
// the object still needs it.
StatusNotifierItem::~StatusNotifierItem() {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    if (watch_id_) g_bus_unwatch_name(watch_id_);
    if (own_id_) g_bus_unown_name(own_id_);
    if (object_id_) g_dbus_connection_unregister_object(bus_, object_id_);
    g_variant_unref(pixmaps_);
    g_object_unref(bus_);
}

void StatusNotifierItem::register_with_watcher() {
    // Called from both sides, so the later event does the sending: if the name comes first, this
    // returns while watcher_ is false, and on_watcher_appeared calls again.
    if (!name_acquired_ || !watcher_) return;
    g_dbus_connection_call(bus_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           cancellable_, on_registered, this);
}

void StatusNotifierItem::on_registered(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        // The item is gone; `data` must not be touched.
        g_error_free(error);
        return;
    }
    auto* self = static_cast<StatusNotifierItem*>(data);
    // After this, reply is only compared with null, never read.
    if (reply) g_variant_unref(reply);
    if (error) g_error_free(error);
    // An answer from a watcher that has since gone counts for nothing: the next one registers anew.
    if (!self->watcher_) return;
    // Failed is reported with the watcher still present; shown_tray_kind then falls back to the
    // XEmbed icon on X11.
    if (self->callbacks_.changed) self->callbacks_.changed(true, reply ? Registration::Done : Registration::Failed);
}

void StatusNotifierItem::on_name_acquired(GDBusConnection*, const char*, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    self->name_acquired_ = true;
    self->register_with_watcher();
}

void StatusNotifierItem::on_name_lost(GDBusConnection* bus, const char*, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    // Only a name that was never acquired leads to the fallback below. There name_acquired_ comes
    // to mean that bus_name_ can be registered, even though it is the unique name.
    if (self->name_acquired_) return;
    // Another item holds our name (it should not happen, the name carries our process id): watchers
    // take the connection's unique name as well.
    if (const char* unique = bus ? g_dbus_connection_get_unique_name(bus) : nullptr) {
        self->bus_name_ = unique;
        self->name_acquired_ = true;
        self->register_with_watcher();
    }
}

void StatusNotifierItem::on_watcher_appeared(GDBusConnection*, const char*, const char*, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    self->watcher_ = true;
    // Pending goes out before the request, so the later answer is not overwritten by it. If the
    // name is not owned yet, the state stays Pending until on_name_acquired sends the request.
    if (self->callbacks_.changed) self->callbacks_.changed(true, Registration::Pending);
    self->register_with_watcher();
}

void StatusNotifierItem::on_watcher_vanished(GDBusConnection*, const char*, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    self->watcher_ = false;
    // Going back to Unasked makes shown_tray_kind choose the XEmbed icon on X11, or Waiting
    // elsewhere, until another watcher appears.
    if (self->callbacks_.changed) self->callbacks_.changed(false, Registration::Unasked);
}

void StatusNotifierItem::on_method_call(GDBusConnection*, const char*, const char*, const char*,
                                        const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                                        gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    const Callbacks& callbacks = self->callbacks_;
    const auto is = [method](const char* name) { return std::strcmp(method, name) == 0; };
    int x = 0, y = 0;
    const char* token = nullptr;
    if (is("ContextMenu")) g_variant_get(parameters, "(ii)", &x, &y);
    if (is("ProvideXdgActivationToken")) g_variant_get(parameters, "(&s)", &token);
    // The "&s" format only borrows the text from the parameters, so it is copied before the reply.
    // For other methods token is null and the copy is empty.
    const std::string kept = token ? token : "";
    // Reply first: the main window's showing must not keep the host waiting.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Hosts send Activate on a left click and SecondaryActivate on a middle one; both open the
    // main window. A host that draws no menu asks for ours with ContextMenu. Scroll does nothing.
    if ((is("Activate") || is("SecondaryActivate")) && callbacks.activate) callbacks.activate();
    if (is("ContextMenu") && callbacks.context_menu) callbacks.context_menu(x, y);
    if (is("ProvideXdgActivationToken") && callbacks.activation_token && !kept.empty()) callbacks.activation_token(kept);
}

GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                              const char* name, GError** error, gpointer data) {
    GVariant* value = static_cast<StatusNotifierItem*>(data)->property(name);
    // GDBus expects an error to be set whenever a getter returns null.
    if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
    return value;
}

void StatusNotifierItem::set_look(TrayLook look) {
    g_variant_unref(pixmaps_);
    pixmaps_ = g_variant_ref_sink(pixmaps_variant(app_icon_pixmaps(look)));
    icon_name_ = look == TrayLook::Recording ? theme_icon_ : std::string();
    tooltip_ = tray_tooltip(look);
    if (!object_id_) return;
    // These signals carry no values: a host reads the properties again on receiving them, so the
    // fields above must be updated first. The null destination sends them to every listener.
    for (const char* signal : {"NewIcon", "NewToolTip"}) {
        g_dbus_connection_emit_signal(bus_, nullptr, kPath, "org.kde.StatusNotifierItem", signal, nullptr, nullptr);
    }
}

GVariant* StatusNotifierItem::property(const char* name) const {
    auto is = [name](const char* other) { return std::strcmp(name, other) == 0; };
    if (is("Category")) return g_variant_new_string("ApplicationStatus");
    if (is("Id")) return g_variant_new_string("main");
    if (is("Title")) return g_variant_new_string("Fennimar");
    if (is("Status")) return g_variant_new_string("Active");
    if (is("WindowId")) return g_variant_new_int32(0);
    if (is("IconName")) return g_variant_new_string(icon_name_.c_str());
    // GDBus takes over the reference it is given, so an extra one is handed out and pixmaps_
    // survives for the next read.
    if (is("IconPixmap")) return g_variant_ref(pixmaps_);
    if (is("IconThemePath") || is("OverlayIconName") || is("AttentionIconName") || is("AttentionMovieName")) {
        return g_variant_new_string("");
    }
    if (is("OverlayIconPixmap") || is("AttentionIconPixmap")) return empty_pixmaps();
    // The title is tooltip_, which set_look replaces, so its text follows the look. The "@" in the
    // format inserts an already built variant and takes over its floating reference.
    if (is("ToolTip")) {
        // The icon's name, no icon of its own, the title "Fennimar", no body text.
        return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), tooltip_.c_str(), "");
    }
    if (is("ItemIsMenu")) return g_variant_new_boolean(FALSE);
    // The path must be a valid D-Bus object path; the menu itself is exported separately, by
    // DbusMenu in the tray icon's case.
    if (is("Menu")) return g_variant_new_object_path(menu_path_.c_str());
    return nullptr;
}

}  // namespace fen
