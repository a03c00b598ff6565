#pragma once
#include <cstdint>
#include <optional>

namespace fen {

// When the pages' web process is worth starting afresh. The web engine keeps memory for every
// list row a page has built and taken out again, and gives it back only with the process, so a
// program that runs for weeks grows without end. Once both windows have rested out of sight for
// a while and the process holds much more than it did after its pages had loaded, the shell ends
// it and the pages load again: a second of work the user does not see, instead of hundreds of
// mebibytes kept for good. Pure bookkeeping; the shell measures, decides with it and renews.
class WebRenewal {
public:
    struct Limits {
        // How long both windows must have been out of sight.
        int64_t rest_ms = 30'000;
        // How far the process's private memory must have grown above its floor. Pages loaded
        // afresh with a long history hold 25 to 30 MiB; 10,000 copies and 1,200 showings of the
        // windows took one that started at 53 MiB to 88.
        uint64_t growth_bytes = uint64_t{24} << 20;
    };

    explicit WebRenewal(Limits limits) : limits_(limits) {}

    // A window was shown or hidden at `now_ms`: the rest starts again.
    void window_used(int64_t now_ms) {
        last_used_ms_ = now_ms;
        rest_told_ = false;
    }
    // True once for each rest that has lasted the limit: also the moment for the program to give
    // back what its own allocator holds free after the windows' work.
    bool rest_reached(int64_t now_ms);
    // Fresh pages in a fresh process: its floor is measured anew.
    void pages_loaded() { floor_.reset(); }
    // One reading of the process's private memory while both windows are out of sight; true when
    // the process should be renewed now.
    bool renew_now(int64_t now_ms, uint64_t private_bytes);

    const Limits& limits() const { return limits_; }
    // The least memory read since the pages loaded, if any reading was taken.
    std::optional<uint64_t> floor() const { return floor_; }

private:
    Limits limits_;
    int64_t last_used_ms_ = 0;
    bool rest_told_ = false;
    std::optional<uint64_t> floor_;
};

// The limits from FENNIMAR_WEB_RENEWAL ("REST_SECONDS,GROWTH_MIB", for tests and benchmarks),
// else the defaults; "off" turns renewal off (nothing).
std::optional<WebRenewal::Limits> web_renewal_limits(const char* setting);

}  // namespace fen
