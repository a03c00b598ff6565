/*
 * Exports an object on the session bus for the shell's extension to call, and calls the extension
 * in turn. open registers the object and watches org.gnome.Shell; when the shell appears, probe
 * asks the extension for an answer, and that answer or an incoming Attach turns attached_ on
 * through set_attached, which tells sources_ and the handlers. The waiting calls go through call,
 * which refuses while detached and queues a detach when an error shows the extension gone.
 * shell_owner_ is guarded by mutex_, and attached_ is atomic.
 */
#include "platform/gnome/gnome_shell_link.hpp"

#include <cstring>
#include <utility>

// Written by the build from data/gnome-shell-extension/com.fennimar.app.GnomeShell.xml.
#include "gnome_link_interface.hpp"

namespace fen {
namespace {

constexpr const char* kShellName = "org.gnome.Shell";
constexpr const char* kOwnPath = "/com/fennimar/app/GnomeShell";
// Must be the interface name in kLinkInterfaceXml, because open looks it up there by this string.
constexpr const char* kOwnInterface = "com.fennimar.app.GnomeShell";
constexpr const char* kExtensionPath = "/com/fennimar/app/ShellExtension";
constexpr const char* kExtensionInterface = "com.fennimar.app.ShellExtension";
constexpr const char* kNotAllowed = "com.fennimar.app.GnomeShell.NotAllowed";
// The shell answers from its main loop; a paste also waits there for the focus to come back.
constexpr int kCallTimeoutMs = 2000;
constexpr int kPasteTimeoutMs = 3000;

const char* keys_name(PasteKeys keys) {
    switch (keys) {
        case PasteKeys::CtrlShiftV: return "ctrl+shift+v";
        case PasteKeys::ShiftInsert: return "shift+insert";
        case PasteKeys::CtrlV: break;
    }
    return "ctrl+v";
}

// An error that says the extension is not (or no longer) there, not that it refused.
bool extension_absent(const GError* error) {
    // GDBus maps the remote error names to these codes. A timeout is not among them, so a slow
    // shell leaves the link attached, and g_error_matches is false for a null error.
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

}  // namespace

Result<std::unique_ptr<GnomeShellLink>> GnomeShellLink::open(GDBusConnection* bus, CopySources& sources,
                                                           Handlers handlers) {
    if (!bus) return fail("no session bus");
    // On the heap from the start, because the registration and the watch below keep the raw
    // pointer as their user data. From here an early return destroys the link, and the destructor
    // skips the ids that are still 0.
    std::unique_ptr<GnomeShellLink> link(new GnomeShellLink(bus, sources, std::move(handlers)));
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kLinkInterfaceXml, &error);
    if (!node) {
        std::string text = error ? error->message : "bad interface";
        g_clear_error(&error);
        return fail("the GNOME Shell link's interface: " + text);
    }
    static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
    link->registration_ = g_dbus_connection_register_object(bus, kOwnPath,
                                                            g_dbus_node_info_lookup_interface(node, kOwnInterface),
                                                            &vtable, link.get(), nullptr, &error);
    g_dbus_node_info_unref(node);
    if (link->registration_ == 0) {
        std::string text = error ? error->message : "cannot export";
        g_clear_error(&error);
        return fail("the GNOME Shell link: " + text);
    }
    // Both callbacks run in the main context that is the thread's default here. GDBus reports the
    // current state once even if nothing changes, so a shell that was already running is probed
    // too.
    link->watch_ = g_bus_watch_name_on_connection(
        bus, kShellName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char* owner, gpointer data) {
            auto* self = static_cast<GnomeShellLink*>(data);
            {
                // The block ends the lock before probe runs: probe calls shell_owner, which takes
                // the same non-recursive mutex.
                std::lock_guard lock(self->mutex_);
                self->shell_owner_ = owner;
            }
            self->probe();
        },
        +[](GDBusConnection*, const char*, gpointer data) {
            auto* self = static_cast<GnomeShellLink*>(data);
            {
                std::lock_guard lock(self->mutex_);
                self->shell_owner_.clear();
            }
            self->set_attached(false);
        },
        link.get(), nullptr);
    return link;
}

// Takes its own references to the bus and to the caller's default main context. sources is kept as
// a reference, so it must outlive the link.
GnomeShellLink::GnomeShellLink(GDBusConnection* bus, CopySources& sources, Handlers handlers)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      sources_(sources),
      handlers_(std::move(handlers)),
      context_(g_main_context_ref_thread_default()) {}

GnomeShellLink::~GnomeShellLink() {
    // The watch and the registration call back with a pointer to this object, so they are removed
    // first, while the bus reference is still held.
    if (watch_) g_bus_unwatch_name(watch_);
    if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
    g_object_unref(bus_);
    g_main_context_unref(context_);
}

// Gives the cached name, or asks the bus daemon and waits up to 2000 ms with the mutex free, so
// that the watch can store a name meanwhile. Callers treat an empty result as no shell.
std::string GnomeShellLink::shell_owner() {
    {
        std::lock_guard lock(mutex_);
        if (!shell_owner_.empty()) return shell_owner_;
    }
    // The extension may call before the watch has heard of the shell.
    GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetNameOwner",
                                                  g_variant_new("(s)", kShellName), G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
    if (!reply) return {};
    const char* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    std::string found = owner ? owner : "";
    g_variant_unref(reply);
    std::lock_guard lock(mutex_);
    if (shell_owner_.empty()) shell_owner_ = found;
    return shell_owner_;
}

void GnomeShellLink::set_attached(bool attached) {
    // exchange stores the new state and returns the old one in one step, so when two threads
    // report the same change only one of them goes on to the handlers.
    if (attached_.exchange(attached) == attached) return;
    sources_.set_reporting(attached);
    auto& handler = attached ? handlers_.attached : handlers_.detached;
    if (handler) handler();
}

// Does not go through call, which refuses while attached_ is false, the very state this is meant
// to end.
void GnomeShellLink::probe() {
    // Any answer of ours says the extension is there; TargetWindow changes nothing.
    const std::string owner = shell_owner();
    if (owner.empty()) return;
    g_dbus_connection_call(
        bus_, owner.c_str(), kExtensionPath, kExtensionInterface, "TargetWindow", nullptr, G_VARIANT_TYPE("(ssb)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
        +[](GObject* bus, GAsyncResult* result, gpointer data) {
            auto* self = static_cast<GnomeShellLink*>(data);
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
            if (reply) {
                g_variant_unref(reply);
                self->set_attached(true);
            }
            g_clear_error(&error);
        },
        this);
}

// Serves the extension's calls. Every path answers the invocation once, and answering gives it up
// together with the parameters it holds, so borrowed strings are used or copied before the answer.
void GnomeShellLink::on_method_call(GDBusConnection*, const char* sender, const char*, const char*,
                                    const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                                    gpointer data) {
    auto* self = static_cast<GnomeShellLink*>(data);
    // Only the shell may say a key was pressed or a program copied: any other client of the bus
    // could otherwise open the window or put a false name on a copy.
    const std::string owner = self->shell_owner();
    // The comparison is between unique bus names: with the shell at :1.20, a call from :1.57 is
    // refused.
    if (owner.empty() || !sender || owner != sender) {
        g_dbus_method_invocation_return_dbus_error(invocation, kNotAllowed, "only org.gnome.Shell may call this");
        return;
    }
    if (std::strcmp(method, "Attach") == 0) {
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // Sent afresh, as the extension may have been disabled and enabled again meanwhile.
        self->attached_ = false;
        // With the flag cleared, the exchange in set_attached sees a change from false to true, so
        // the attached handler runs even if the link was attached already.
        self->set_attached(true);
    } else if (std::strcmp(method, "Detach") == 0) {
        g_dbus_method_invocation_return_value(invocation, nullptr);
        self->set_attached(false);
    } else if (std::strcmp(method, "ShortcutPressed") == 0) {
        guint32 time = 0;
        g_variant_get(parameters, "(u)", &time);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (self->handlers_.shortcut) self->handlers_.shortcut(time);
    } else if (std::strcmp(method, "ClipboardOwnerChanged") == 0) {
        const char* source = nullptr;
        guint32 pid = 0;
        const char* wm_class = nullptr;
        const char* app_id = nullptr;
        g_variant_get(parameters, "(&su&s&s)", &source, &pid, &wm_class, &app_id);
        self->sources_.report({source, static_cast<pid_t>(pid), wm_class, app_id});
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (std::strcmp(method, "MenuChosen") == 0) {
        const char* id = nullptr;
        g_variant_get(parameters, "(&s)", &id);
        // Copied because id points into parameters, and the handler runs after the answer.
        std::string chosen = id;
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (self->handlers_.menu) self->handlers_.menu(chosen);
    } else {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }
}

// Waits for one method of the extension and hands over the reply, which the caller must unref. A
// null reply_type takes a reply of any type. Floating parameters are consumed whether the call is
// sent or refused.
Result<GVariant*> GnomeShellLink::call(const char* method, GVariant* parameters, const char* reply_type,
                                       int timeout_ms) {
    const std::string owner = shell_owner();
    if (owner.empty() || !attached_) {
        // Sinking and then releasing frees a floating value that will not be sent; the send below
        // would have taken it over.
        if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
        return fail("Fennimar's GNOME Shell extension is not running");
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_, owner.c_str(), kExtensionPath, kExtensionInterface, method,
                                                  parameters, reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, &error);
    if (!reply) {
        std::string text = error ? error->message : "no answer";
        const bool absent = extension_absent(error);
        g_clear_error(&error);
        if (absent) {
            // Told on the link's own main context, as the extension's own calls are.
            g_main_context_invoke(context_, +[](gpointer data) -> gboolean {
                static_cast<GnomeShellLink*>(data)->set_attached(false);
                return G_SOURCE_REMOVE;
            }, this);
        }
        return fail("GNOME Shell's extension: " + text);
    }
    return reply;
}

Status GnomeShellLink::bind_shortcut(const std::string& accelerator) {
    auto reply = call("SetShortcut", g_variant_new("(s)", accelerator.c_str()), "(b)", kCallTimeoutMs);
    if (!reply) return tl::unexpected(reply.error());
    gboolean bound = FALSE;
    g_variant_get(*reply, "(b)", &bound);
    g_variant_unref(*reply);
    if (!bound) return fail("GNOME Shell refused it");
    return {};
}

// With no callback GDBus marks the message as needing no reply, so a failure does not detach the
// link. While detached the values are dropped, not kept, and have to be handed over again after an
// attach.
void GnomeShellLink::set_indicator(const std::string& look, const std::string& tooltip, const std::string& menu_json) {
    const std::string owner = shell_owner();
    if (owner.empty() || !attached_) return;
    g_dbus_connection_call(bus_, owner.c_str(), kExtensionPath, kExtensionInterface, "SetIndicator",
                           g_variant_new("(sss)", look.c_str(), tooltip.c_str(), menu_json.c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr, nullptr);
}

Result<TargetWindow> GnomeShellLink::target_window() {
    auto reply = call("TargetWindow", nullptr, "(ssb)", kCallTimeoutMs);
    if (!reply) return tl::unexpected(reply.error());
    const char* wm_class = nullptr;
    const char* app_id = nullptr;
    // The b format writes a gboolean, which is int-sized, so a C++ bool cannot be passed here.
    gboolean wayland = FALSE;
    g_variant_get(*reply, "(&s&sb)", &wm_class, &app_id, &wayland);
    // The strings are copied into the window before the reply they point into is released.
    TargetWindow window{wm_class, app_id, wayland != FALSE};
    g_variant_unref(*reply);
    return window;
}

Status GnomeShellLink::paste(PasteKeys keys) {
    auto reply = call("Paste", g_variant_new("(s)", keys_name(keys)), nullptr, kPasteTimeoutMs);
    if (!reply) return tl::unexpected(reply.error());
    g_variant_unref(*reply);
    return {};
}

}  // namespace fen
