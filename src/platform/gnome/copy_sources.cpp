/*
 * Hands the newest Wayland report from the thread that receives it to one that waits, with a
 * single mutex over the flag, the report and its time.
 */
#include "platform/gnome/copy_sources.hpp"

namespace fen {

void CopySources::set_reporting(bool reporting) {
    {
        std::lock_guard lock(mutex_);
        reporting_ = reporting;
        if (!reporting) latest_.reset();
    }
    // Turning reporting off also ends a wait in progress, which then returns nothing.
    arrived_.notify_all();
}

void CopySources::report(CopySource source) {
    // Our own writes and X11 programs' copies are known on X11: only Wayland ones are kept.
    if (source.source != "wayland") return;
    {
        std::lock_guard lock(mutex_);
        latest_ = std::move(source);
        at_ = Clock::now();
    }
    arrived_.notify_all();
}

std::optional<CopySource> CopySources::latest_wayland(std::chrono::milliseconds max_age, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (!reporting_) return std::nullopt;
    // Fixed before the wait, so a report that comes during it is not too old.
    const auto since = Clock::now() - max_age;
    const bool fresh = arrived_.wait_for(lock, wait, [&] { return !reporting_ || (latest_ && at_ >= since); });
    if (!fresh || !reporting_) return std::nullopt;
    return latest_;
}

}  // namespace fen
