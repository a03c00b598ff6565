#include "app/shell/tray/icon_pixmaps.hpp"

#include <gio/gio.h>

#include <string>

extern "C" GResource* fennimar_tray_get_resource(void);

namespace fen {

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64};

GdkPixbuf* load_size(int size) {
    std::string path = "/com/fennimar/tray/" + std::to_string(size) + ".png";
    GBytes* bytes = g_resource_lookup_data(fennimar_tray_get_resource(), path.c_str(),
                                           G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) return nullptr;
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
    g_object_unref(stream);
    g_bytes_unref(bytes);
    return pixbuf;
}

IconPixmap to_argb(GdkPixbuf* source) {
    GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(source) ? GDK_PIXBUF(g_object_ref(source))
                                                       : gdk_pixbuf_add_alpha(source, FALSE, 0, 0, 0);
    IconPixmap pixmap;
    pixmap.width = gdk_pixbuf_get_width(rgba);
    pixmap.height = gdk_pixbuf_get_height(rgba);
    int stride = gdk_pixbuf_get_rowstride(rgba);
    const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
    pixmap.argb.reserve(static_cast<size_t>(pixmap.width) * pixmap.height * 4);
    for (int y = 0; y < pixmap.height; ++y) {
        const guint8* row = pixels + static_cast<size_t>(y) * stride;
        for (int x = 0; x < pixmap.width; ++x) {
            const guint8* p = row + x * 4;
            pixmap.argb.insert(pixmap.argb.end(), {p[3], p[0], p[1], p[2]});
        }
    }
    g_object_unref(rgba);
    return pixmap;
}

}  // namespace

std::vector<IconPixmap> app_icon_pixmaps() {
    std::vector<IconPixmap> pixmaps;
    for (int size : kSizes) {
        if (GdkPixbuf* pixbuf = load_size(size)) {
            pixmaps.push_back(to_argb(pixbuf));
            g_object_unref(pixbuf);
        }
    }
    return pixmaps;
}

GVariant* pixmaps_variant(const std::vector<IconPixmap>& pixmaps) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (const auto& pixmap : pixmaps) {
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.argb.data(), pixmap.argb.size(), 1);
        g_variant_builder_add(&builder, "(ii@ay)", pixmap.width, pixmap.height, bytes);
    }
    return g_variant_builder_end(&builder);
}

GdkPixbuf* app_icon_pixbuf() {
    return load_size(kSizes[std::size(kSizes) - 1]);
}

}  // namespace fen
