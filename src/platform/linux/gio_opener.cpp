#include "platform/linux/gio_opener.hpp"

#include <gio/gio.h>

#include <memory>

#include "base/own_environment.hpp"

namespace fen {
namespace {

// A file manager that has to start first may take a moment, but not longer than this.
constexpr int kShowItemsTimeoutMs = 2500;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GFree {
    void operator()(gchar* text) const { g_free(text); }
};
struct GVariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using TextPtr = std::unique_ptr<gchar, GFree>;

tl::unexpected<Error> fail_with(GError* error) {
    ErrorPtr owned(error);
    return fail(owned ? owned->message : "The desktop did not say why");
}

}  // namespace

GioOpener::GioOpener() : GioOpener(launch_default_handler, show_item_in_file_manager) {}

GioOpener::GioOpener(UriAction launch, UriAction show_item)
    : launch_(std::move(launch)), show_item_(std::move(show_item)) {}

Status GioOpener::open_link(const std::string& url) {
    return launch_(url);
}

Status GioOpener::reveal_path(const std::string& path) {
    // The real path, links and ".." resolved as the system resolves them: resolved by the
    // letters instead, "lnk/../x" names another place than the one that exists, which may be a
    // file. What the default handler gets must be a folder, or it would open the file.
    std::error_code error;
    const auto real = std::filesystem::canonical(path, error);
    if (error) return fail(error.message());
    if (show_item_(file_uri(real))) return {};
    const auto folder = containing_folder(real);
    if (!std::filesystem::is_directory(folder, error)) return fail("Not a folder: " + folder.string());
    return launch_(file_uri(folder));
}

Status launch_default_handler(const std::string& uri) {
    // The handler starts with the user's environment: a browser or mail program that runs on
    // the same web engine would otherwise take the settings this program gives its own.
    std::unique_ptr<GAppLaunchContext, GObjectUnref> context(g_app_launch_context_new());
    for (const auto& name : own_environment_names()) g_app_launch_context_unsetenv(context.get(), name.c_str());
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), context.get(), &error)) return fail_with(error);
    return {};
}

Status show_item_in_file_manager(const std::string& uri) {
    GError* error = nullptr;
    // A connection of our own rather than GIO's shared one: it is used rarely and then
    // closed, and it follows the environment of the moment.
    TextPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!address) return fail_with(error);
    std::unique_ptr<GDBusConnection, GObjectUnref> bus(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    if (!bus) return fail_with(error);

    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", uri.c_str());
    std::unique_ptr<GVariant, GVariantUnref> reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs,
        nullptr, &error));
    g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    if (!reply) return fail_with(error);
    return {};
}

std::string file_uri(const std::filesystem::path& path) {
    TextPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri ? std::string(uri.get()) : "file://" + path.string();
}

std::filesystem::path containing_folder(const std::filesystem::path& path) {
    auto item = path.lexically_normal();
    if (!item.has_filename() && item.has_relative_path()) item = item.parent_path();  // "a/b/" names b
    auto parent = item.parent_path();
    return parent.empty() ? item : parent;
}

}  // namespace fen
