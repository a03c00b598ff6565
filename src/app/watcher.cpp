#include "app/watcher.hpp"

#include <chrono>
#include <thread>

#include "base/text.hpp"
#include "base/trace.hpp"
#include "store/picture_capture.hpp"
#include "vault/hash.hpp"
#include "vault/record.hpp"

namespace fen {

namespace {
constexpr std::chrono::milliseconds kPollInterval{450};
}  // namespace

const std::vector<std::string_view>& look_away_formats() {
    // The Windows names, and the hint that password managers set on Linux desktops.
    static const std::vector<std::string_view> formats = {kExcludeFromMonitor, kViewerIgnore, kPasswordManagerHint};
    return formats;
}

std::string normalise_program_name(std::string_view name) {
    size_t cut = name.find_last_of("\\/");
    if (cut != std::string_view::npos) name = name.substr(cut + 1);
    std::string lower = to_lower(name);
    while (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".exe") == 0) lower.resize(lower.size() - 4);
    return lower;
}

bool is_excluded(const std::optional<std::string>& source, const std::vector<std::string>& excluded) {
    if (!source) return false;
    std::string name = normalise_program_name(*source);
    for (const auto& entry : excluded) {
        std::string wanted = normalise_program_name(trim(entry));
        if (!wanted.empty() && wanted == name) return true;
    }
    return false;
}

std::optional<Outcome> Watcher::poll() {
    Settings settings;
    {
        auto guard = app_.settings.lock();
        if (!guard) return std::nullopt;
        settings = **guard;
    }
    if (settings.paused) {
        baseline_ = true;
        sequence_valid_ = false;
        return std::nullopt;
    }
    VaultState state = [&] {
        auto store = app_.store.lock();
        return vault_state(*store);
    }();
    if (state == VaultState::Locked) {
        baseline_ = true;
        sequence_valid_ = false;
        return std::nullopt;
    }
    ClipboardService& clipboard = app_.platform.clipboard;
    uint64_t sequence = clipboard.sequence_number();
    if (sequence_valid_ && last_sequence_ == sequence) return std::nullopt;
    last_sequence_ = sequence;
    sequence_valid_ = true;
    trace("poll-change");

    for (auto format : look_away_formats()) {
        if (clipboard.offers_format(format)) return std::nullopt;
    }
    if (auto text = clipboard.read_text()) return text_change(std::move(*text), settings.excludedApps);
    if (!settings.captureImages) {
        baseline_ = false;
        return std::nullopt;
    }
    trace("no-text");
    auto picture = clipboard.read_picture();
    if (!picture) {
        baseline_ = false;
        return std::nullopt;
    }
    return picture_change(std::move(*picture), settings.excludedApps);
}

bool Watcher::take_own_write(const std::string& digest) {
    auto slot = app_.slot.lock();
    if (!slot || !**slot || ***slot != digest) return false;
    (*slot)->reset();
    return true;
}

bool Watcher::screen_out(const std::string& digest, const std::optional<std::string>& source,
                         const std::vector<std::string>& excluded) {
    bool own = take_own_write(digest);
    bool skip = own || baseline_ || is_excluded(source, excluded);
    baseline_ = false;
    return skip;
}

std::optional<Outcome> Watcher::text_change(std::string text, const std::vector<std::string>& excluded) {
    // The history only ever holds valid UTF-8: ill-formed bytes from another program become U+FFFD.
    text = make_valid_utf8(text);
    std::string digest = sha256_hex(text);
    if (digest == last_text_digest_) {
        baseline_ = false;
        return std::nullopt;
    }
    last_text_digest_ = digest;
    last_picture_digest_.clear();
    auto source = app_.platform.clipboard.owner_program();
    if (screen_out(digest, source, excluded)) return std::nullopt;
    return capture(app_, CaptureEvent{std::move(text), std::move(source)});
}

std::optional<Outcome> Watcher::picture_change(Picture picture, const std::vector<std::string>& excluded) {
    CaptureEvent event{std::move(picture), std::nullopt};
    const Picture& pixels = std::get<Picture>(event.content);
    // The thumbnail needs nothing of what follows, so it is made meanwhile on another core; a
    // change screened out drops it.
    PictureWork work(pixels);
    std::string digest = sha256_hex(pixels.rgba);
    trace("digest");
    if (digest == last_picture_digest_) {
        baseline_ = false;
        return std::nullopt;
    }
    last_picture_digest_ = digest;
    last_text_digest_.clear();
    event.source = app_.platform.clipboard.owner_program();
    if (screen_out(digest, event.source, excluded)) return std::nullopt;
    event.digest = std::move(digest);
    return capture(app_, event, &work);
}

void start_watcher(App& app) {
    std::thread([&app] {
        Watcher watcher(app);
        while (true) {
            app.platform.clipboard.wait_for_change(kPollInterval);
            watcher.poll();
        }
    }).detach();
}

}  // namespace fen
