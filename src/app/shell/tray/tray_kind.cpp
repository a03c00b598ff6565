#include "app/shell/tray/tray_kind.hpp"

namespace fen {

TrayKind shown_tray_kind(const TrayLinks& links) {
    // A watcher that refused the item leaves it unseen, so the XEmbed icon stands in.
    bool item_hosted = links.session_bus && links.watcher && links.registration != Registration::Failed &&
                       links.registration != Registration::Unasked;
    if (item_hosted) return TrayKind::StatusNotifierItem;
    if (links.x11_display) return TrayKind::XEmbed;
    return TrayKind::Waiting;
}

bool tray_possible(const TrayLinks& links) {
    return links.session_bus || links.x11_display;
}

}  // namespace fen
