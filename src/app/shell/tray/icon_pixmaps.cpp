/*
 * Turns the PNG icons compiled into the program into the forms that tray icons need. `load_size`
 * decodes one size, `with_badge` draws the look's badge over it, and `to_argb` reorders the pixels
 * for `pixmaps_variant` to pack for D-Bus. `app_icon_pixbuf` stops after the badge and hands out
 * the pixbuf itself. The helpers that return a pixbuf give a new reference, which the caller must
 * release.
 */
#include "app/shell/tray/icon_pixmaps.hpp"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <cmath>

#include <string>

extern "C" GResource* fennimar_tray_get_resource(void);

namespace fen {

namespace {

// Keep these ascending: the list of pixmaps follows this order, and `app_icon_pixbuf` takes the
// last entry as the largest. Each number also names a resource, so 22 is read from
// /com/fennimar/tray/22.png.
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64};

// Null when the resource is missing or its data can't be decoded.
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

// The icon with its look's badge in the lower right corner: a grey disc with two bars for a
// pause (the icon itself greyed), a dark disc with a padlock for a locked vault. Drawn at each
// size, so the badge stays sharp. A new reference.
GdkPixbuf* with_badge(GdkPixbuf* icon, TrayLook look) {
    // Nothing to draw, but the caller still gets a reference of its own, so it can release the
    // result in the same way for each look.
    if (look == TrayLook::Recording) return GDK_PIXBUF(g_object_ref(icon));
    const int size = gdk_pixbuf_get_width(icon);
    // The greying writes into this copy and leaves the caller's icon unchanged.
    GdkPixbuf* base = gdk_pixbuf_copy(icon);
    if (look == TrayLook::Paused) gdk_pixbuf_saturate_and_pixelate(icon, base, 0.0f, FALSE);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, gdk_pixbuf_get_height(icon));
    cairo_t* cr = cairo_create(surface);
    gdk_cairo_set_source_pixbuf(cr, base, 0, 0);
    cairo_paint(cr);
    // The disc touches the right and bottom edges: at 64 pixels r is 19.2 and the centre 44.8, and
    // together they make 64.
    const double r = size * 0.3;
    const double cx = size - r, cy = size - r;
    // The disc, with a light ring so it stands out on dark and light panels alike.
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    if (look == TrayLook::Paused) {
        cairo_set_source_rgb(cr, 0.42, 0.42, 0.45);
    } else {
        cairo_set_source_rgb(cr, 0.80, 0.16, 0.16);
    }
    // Filling normally clears the path; it is preserved here so that the stroke below can trace
    // the ring along the same circle.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // The floor matters at small sizes: 16 / 24 would be a line thinner than a pixel, while 48
    // gives 2.
    cairo_set_line_width(cr, std::max(1.0, size / 24.0));
    cairo_stroke(cr);
    if (look == TrayLook::Paused) {
        const double w = r * 0.28, h = r * 1.0;
        // The bars run from -1.6w to -0.6w and from 0.6w to 1.6w around the centre, so they are
        // symmetric with a gap of 1.2w. They are still drawn in the ring's white.
        cairo_rectangle(cr, cx - w * 1.6, cy - h / 2, w, h);
        cairo_rectangle(cr, cx + w * 0.6, cy - h / 2, w, h);
        cairo_fill(cr);
    } else {
        // A padlock: its body, and the shackle above it.
        const double w = r * 1.0, h = r * 0.7;
        cairo_rectangle(cr, cx - w / 2, cy - h * 0.2, w, h);
        cairo_fill(cr);
        cairo_set_line_width(cr, std::max(1.0, r * 0.22));
        // Cairo's y axis points down, so the angles from pi to 2 pi trace the upper half of the
        // circle, which rests on the body's top edge.
        cairo_arc(cr, cx, cy - h * 0.2, w * 0.32, M_PI, 2 * M_PI);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    GdkPixbuf* badged = gdk_pixbuf_get_from_surface(surface, 0, 0, size, gdk_pixbuf_get_height(icon));
    cairo_surface_destroy(surface);
    g_object_unref(base);
    return badged;
}

IconPixmap to_argb(GdkPixbuf* source) {
    // Both branches yield a reference owned here, so one unref at the end fits either. The added
    // alpha is fully opaque, and from here on a pixel has four bytes.
    GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(source) ? GDK_PIXBUF(g_object_ref(source))
                                                       : gdk_pixbuf_add_alpha(source, FALSE, 0, 0, 0);
    IconPixmap pixmap;
    pixmap.width = gdk_pixbuf_get_width(rgba);
    pixmap.height = gdk_pixbuf_get_height(rgba);
    int stride = gdk_pixbuf_get_rowstride(rgba);
    const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
    pixmap.argb.reserve(static_cast<size_t>(pixmap.width) * pixmap.height * 4);
    for (int y = 0; y < pixmap.height; ++y) {
        // Rows may be padded, so each start is found by the stride and not by width * 4.
        const guint8* row = pixels + static_cast<size_t>(y) * stride;
        for (int x = 0; x < pixmap.width; ++x) {
            const guint8* p = row + x * 4;
            // Moves alpha to the front: the bytes 10, 20, 30, 255 become 255, 10, 20, 30.
            pixmap.argb.insert(pixmap.argb.end(), {p[3], p[0], p[1], p[2]});
        }
    }
    g_object_unref(rgba);
    return pixmap;
}

}  // namespace

std::vector<IconPixmap> app_icon_pixmaps(TrayLook look) {
    std::vector<IconPixmap> pixmaps;
    for (int size : kSizes) {
        // A size that can't be loaded is left out, so the result may be shorter than `kSizes`, or
        // even empty.
        if (GdkPixbuf* pixbuf = load_size(size)) {
            GdkPixbuf* badged = with_badge(pixbuf, look);
            pixmaps.push_back(to_argb(badged));
            g_object_unref(badged);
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
        // The @ inserts the finished byte array as it is, and the builder takes over its floating
        // reference. As the type is fixed at the start, an empty list still gives a valid empty
        // array.
        g_variant_builder_add(&builder, "(ii@ay)", pixmap.width, pixmap.height, bytes);
    }
    return g_variant_builder_end(&builder);
}

GdkPixbuf* app_icon_pixbuf(TrayLook look) {
    GdkPixbuf* icon = load_size(kSizes[std::size(kSizes) - 1]);
    if (!icon) return nullptr;
    GdkPixbuf* badged = with_badge(icon, look);
    g_object_unref(icon);
    return badged;
}

}  // namespace fen
