#include "app/shell/single_instance.hpp"

namespace fen {
namespace {

struct FenApplication {
    GApplication parent;
};
struct FenApplicationClass {
    GApplicationClass parent_class;
};

G_DEFINE_TYPE(FenApplication, fen_application, G_TYPE_APPLICATION)

void (*token_handler)(std::string) = nullptr;

// The launcher's leave, by the names GLib and GTK use in platform data.
constexpr struct {
    const char* variable;
    const char* key;
} kTokens[] = {{"XDG_ACTIVATION_TOKEN", "activation-token"}, {"DESKTOP_STARTUP_ID", "desktop-startup-id"}};

void fen_application_before_emit(GApplication* application, GVariant* platform_data) {
    G_APPLICATION_CLASS(fen_application_parent_class)->before_emit(application, platform_data);
    if (!token_handler || !platform_data) return;
    for (const auto& token : kTokens) {
        const char* value = nullptr;
        if (g_variant_lookup(platform_data, token.key, "&s", &value) && value && *value) {
            token_handler(value);
            return;
        }
    }
}

void fen_application_add_platform_data(GApplication* application, GVariantBuilder* builder) {
    G_APPLICATION_CLASS(fen_application_parent_class)->add_platform_data(application, builder);
    for (const auto& token : kTokens) {
        const char* value = g_getenv(token.variable);
        if (value && *value) g_variant_builder_add(builder, "{sv}", token.key, g_variant_new_string(value));
    }
}

void fen_application_class_init(FenApplicationClass* klass) {
    GApplicationClass* application = G_APPLICATION_CLASS(klass);
    application->before_emit = fen_application_before_emit;
    application->add_platform_data = fen_application_add_platform_data;
}

void fen_application_init(FenApplication*) {}

}  // namespace

GApplication* new_single_instance(const char* id, void (*on_token)(std::string token)) {
    token_handler = on_token;
    return G_APPLICATION(g_object_new(fen_application_get_type(), "application-id", id, "flags",
                                      G_APPLICATION_DEFAULT_FLAGS, nullptr));
}

}  // namespace fen
