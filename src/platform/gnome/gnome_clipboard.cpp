#include "platform/gnome/gnome_clipboard.hpp"

#include "platform/linux/process_name.hpp"

namespace fen {
namespace {

// A report older than this belongs to an earlier copy.
constexpr std::chrono::milliseconds kReportAge{2000};
// How long the watcher waits for a report that has not come yet.
constexpr std::chrono::milliseconds kReportWait{300};

}  // namespace

bool is_compositor_program(const std::string& program) {
    return program == "gnome-shell" || program == "mutter";
}

std::optional<std::string> GnomeClipboard::owner_program() {
    auto owner = x11_.owner_program();
    if (owner && !is_compositor_program(*owner)) return owner;
    auto source = sources_.latest_wayland(kReportAge, kReportWait);
    if (!source) return owner;
    if (source->pid > 0) {
        if (auto name = process_file_name(source->pid)) return name;
    }
    if (!source->wm_class.empty()) return source->wm_class;
    if (!source->app_id.empty()) return source->app_id;
    return owner;
}

}  // namespace fen
