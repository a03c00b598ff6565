#pragma once
#include <cstdint>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include "app/tray.hpp"

namespace fen {

// The application icon's name in the icon theme, once the program is installed.
inline constexpr const char* kAppIconName = "com.fennimar.app";

// One size of the application icon as StatusNotifierItem pixmap data: ARGB32 in network byte order.
struct IconPixmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> argb;
};

// Every size of the application icon compiled into the program, smallest first, in a look: as
// it is while recording; greyed with a pause badge while paused; with a padlock badge while the
// vault is locked.
std::vector<IconPixmap> app_icon_pixmaps(TrayLook look = TrayLook::Recording);

// The StatusNotifierItem form of pixmaps: a(iiay). A floating reference.
GVariant* pixmaps_variant(const std::vector<IconPixmap>& pixmaps);

// The largest compiled-in size of the application icon, for the XEmbed icon (which scales it
// to the tray's size). A new reference, or null when the resource cannot be read.
GdkPixbuf* app_icon_pixbuf(TrayLook look = TrayLook::Recording);

}  // namespace fen
