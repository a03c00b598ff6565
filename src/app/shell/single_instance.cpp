/*
 * Extends GApplication so that a launch's focus token travels with its request. The launching
 * process adds its tokens to the platform data sent along; the running instance takes one out and
 * hands it to the handler before the request's signal is emitted. Both hooks use state shared by
 * the whole process, which new_single_instance fills before it creates the object.
 */
#include "app/shell/single_instance.hpp"

namespace fen {
namespace {

// The parent comes first, as GObject casts between the two by pointer.
struct FenApplication {
    GApplication parent;
};
struct FenApplicationClass {
    GApplicationClass parent_class;
};

G_DEFINE_TYPE(FenApplication, fen_application, G_TYPE_APPLICATION)

void (*token_handler)(std::string) = nullptr;
std::string& own_token() {
    static std::string token;
    return token;
}

// The launcher's leave, by the names GLib and GTK use in platform data.
constexpr const char* kTokenKeys[] = {"activation-token", "desktop-startup-id"};

void fen_application_before_emit(GApplication* application, GVariant* platform_data) {
    G_APPLICATION_CLASS(fen_application_parent_class)->before_emit(application, platform_data);
    if (!token_handler || !platform_data) return;
    // The first non-empty value wins: with both keys present, the handler gets the activation
    // token alone and is called once.
    for (const char* key : kTokenKeys) {
        const char* value = nullptr;
        // "&s" borrows the string from the variant, so nothing is freed here.
        if (g_variant_lookup(platform_data, key, "&s", &value) && value && *value) {
            token_handler(value);
            return;
        }
    }
}

void fen_application_add_platform_data(GApplication* application, GVariantBuilder* builder) {
    G_APPLICATION_CLASS(fen_application_parent_class)->add_platform_data(application, builder);
    // GTK's name for it on Wayland, and X11's.
    if (!own_token().empty()) {
        g_variant_builder_add(builder, "{sv}", "activation-token", g_variant_new_string(own_token().c_str()));
    }
    const char* startup_id = g_getenv("DESKTOP_STARTUP_ID");
    if (startup_id && *startup_id) {
        g_variant_builder_add(builder, "{sv}", "desktop-startup-id", g_variant_new_string(startup_id));
    }
}

void fen_application_class_init(FenApplicationClass* klass) {
    GApplicationClass* application = G_APPLICATION_CLASS(klass);
    application->before_emit = fen_application_before_emit;
    application->add_platform_data = fen_application_add_platform_data;
}

// G_DEFINE_TYPE needs this function, though instances hold no state of their own.
void fen_application_init(FenApplication*) {}

}  // namespace

GApplication* new_single_instance(const char* id, std::string launch_token, void (*on_token)(std::string token)) {
    token_handler = on_token;
    own_token() = std::move(launch_token);
    return G_APPLICATION(g_object_new(fen_application_get_type(), "application-id", id, "flags",
                                      G_APPLICATION_DEFAULT_FLAGS, nullptr));
}

}  // namespace fen
