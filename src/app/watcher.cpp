#include "app/watcher.hpp"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "base/text.hpp"
#include "base/trace.hpp"
#include "capture/picture_capture.hpp"
#include "store/copy.hpp"
#include "store/vault_state.hpp"
#include "vault/hash.hpp"

namespace fen {

namespace {
constexpr std::chrono::milliseconds kPollInterval{450};
}  // namespace

int64_t steady_now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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
        forget_selection();
        refuse_keeping();
        return std::nullopt;
    }
    VaultState state = [&] {
        auto store = app_.store.lock();
        return vault_state(*store);
    }();
    if (state == VaultState::Locked) {
        baseline_ = true;
        sequence_valid_ = false;
        forget_selection();
        refuse_keeping();
        return std::nullopt;
    }
    take_resume();
    auto copied = clipboard_change(settings);
    keep_clipboard(settings);
    auto selected = selection_change(settings);
    return copied ? copied : selected;
}

void note_recording_resumed(App& app) {
    const uint64_t sequence = app.platform.clipboard.sequence_number();
    if (auto slot = app.resumed_at.lock()) **slot = sequence;
}

void Watcher::take_resume() {
    std::optional<uint64_t> resumed;
    if (auto slot = app_.resumed_at.lock()) resumed = std::exchange(**slot, std::nullopt);
    if (!resumed) return;
    const uint64_t sequence = app_.platform.clipboard.sequence_number();
    if (sequence != *resumed) {
        baseline_ = false;  // copied after the command: recorded like any copy
    } else if (!sequence_valid_ || last_sequence_ != sequence) {
        baseline_ = true;  // copied while recording was off, even when no poll saw it off
    }
}

std::optional<Outcome> Watcher::clipboard_change(const Settings& settings) {
    ClipboardService& clipboard = app_.platform.clipboard;
    uint64_t sequence = clipboard.sequence_number();
    if (sequence_valid_ && last_sequence_ == sequence) return std::nullopt;
    last_sequence_ = sequence;
    sequence_valid_ = true;
    trace("poll-change");

    for (auto format : look_away_formats()) {
        if (clipboard.offers_format(format)) {
            in_history_ = false;
            return std::nullopt;
        }
    }
    auto formats = keepable_formats(clipboard.read_formats());
    auto text = clipboard.read_text();
    // A file manager's copy may come without a text; its paths are the text then.
    if (!text) {
        if (auto files = files_from_formats(formats)) text = paths_text(*files);
    }
    if (text) return text_change(std::move(*text), std::move(formats), settings.excludedApps);
    if (!settings.captureImages) {
        baseline_ = false;
        // A picture left out of the history; an empty clipboard (its owner gone) says nothing.
        if (clipboard.offers_format("image/png") || clipboard.offers_format("image/bmp")) in_history_ = false;
        return std::nullopt;
    }
    trace("no-text");
    auto picture = clipboard.read_picture();
    if (!picture) {
        baseline_ = false;
        return std::nullopt;
    }
    return picture_change(std::move(*picture), std::move(formats), settings.excludedApps);
}

void Watcher::forget_selection() {
    selection_baseline_ = true;
    selection_sequence_valid_ = false;
    selection_changed_at_.reset();
}

std::optional<Outcome> Watcher::selection_change(const Settings& settings) {
    PrimarySelection* selection = app_.platform.clipboard.primary_selection();
    if (!selection || !settings.keepSelectedText) {
        forget_selection();
        return std::nullopt;
    }
    const uint64_t sequence = selection->sequence_number();
    if (!selection_sequence_valid_ || last_selection_sequence_ != sequence) {
        const bool baseline = !selection_sequence_valid_ && selection_baseline_;
        last_selection_sequence_ = sequence;
        selection_sequence_valid_ = true;
        selection_baseline_ = false;
        // What was selected while recording was off stays unrecorded; only a new selection counts.
        if (baseline) {
            selection_changed_at_.reset();
        } else {
            selection_changed_at_ = now_();
        }
        return std::nullopt;
    }
    if (!selection_changed_at_ || now_() - *selection_changed_at_ < kSelectionSettle.count()) return std::nullopt;
    selection_changed_at_.reset();
    return settled_selection(*selection, settings);
}

std::optional<Outcome> Watcher::settled_selection(PrimarySelection& selection, const Settings& settings) {
    for (auto format : look_away_formats()) {
        if (selection.offers_format(format)) return std::nullopt;
    }
    auto text = selection.read_text();
    if (!text) return std::nullopt;
    std::string clean = make_valid_utf8(*text);
    std::string digest = sha256_hex(clean);
    const bool own = take_own_write(app_.primary_slot, digest);
    if (own || digest == last_selection_digest_) return std::nullopt;
    last_selection_digest_ = digest;
    // Copying selected text sets the clipboard as well as the selection: that copy is in already.
    if (digest == last_plain_text_digest_) return std::nullopt;
    auto source = selection.owner_program();
    if (is_excluded(source, settings.excludedApps)) return std::nullopt;
    return capture(app_, CaptureEvent{std::move(clean), std::move(source)});
}

std::chrono::milliseconds Watcher::next_wait() const {
    if (!selection_changed_at_) return kPollInterval;
    const std::chrono::milliseconds left{*selection_changed_at_ + kSelectionSettle.count() - now_()};
    return std::clamp(left, std::chrono::milliseconds{10}, kPollInterval);
}

bool Watcher::take_own_write(PoisonLock<std::optional<std::string>>& own, const std::string& digest) {
    auto slot = own.lock();
    if (!slot || !**slot || ***slot != digest) return false;
    (*slot)->reset();
    return true;
}

bool Watcher::screen_out(const std::string& digest, const std::optional<std::string>& source,
                         const std::vector<std::string>& excluded) {
    bool own = take_own_write(app_.slot, digest);
    bool skip = own || baseline_ || is_excluded(source, excluded);
    baseline_ = false;
    // The program's own writes are clips of the history; whatever else is skipped is not.
    in_history_ = own;
    return skip;
}

std::optional<Outcome> Watcher::note_outcome(Outcome outcome) {
    in_history_ = outcome == Outcome::Stored || outcome == Outcome::Refreshed;
    return outcome;
}

void Watcher::refuse_keeping() {
    in_history_ = false;
    if (app_.platform.clipboard.take_owner_left() == OwnerLeft::AsksToSave) app_.platform.clipboard.answer_save(false);
}

void Watcher::keep_clipboard(const Settings& settings) {
    ClipboardService& clipboard = app_.platform.clipboard;
    const OwnerLeft left = clipboard.take_owner_left();
    if (left == OwnerLeft::No) return;
    // Only what the history holds goes back: never a secret kept out, an excluded program's
    // copy or one made while recording was off.
    bool kept = settings.keepClipboard && in_history_ && put_back_newest();
    if (left == OwnerLeft::AsksToSave) clipboard.answer_save(kept);
}

bool Watcher::put_back_newest() {
    auto content = [&]() -> Result<ClipboardContent> {
        auto store = app_.store.lock();
        if (vault_state(*store) == VaultState::Locked) return fail(kUnlockFirst);
        auto newest = newest_clip(store->db);
        if (!newest) return tl::unexpected(newest.error());
        if (!*newest) return fail(kClipGone);
        return read_copy(*store, **newest);
    }();
    if (!content) return false;
    // The watcher remembers the content it last saw, so the same content back is no change to
    // it; anything else (a files clip's list in a form its program did not offer) is the
    // program's own write.
    const std::string digest = content_digest(*content);
    if (digest != last_text_digest_ && digest != last_picture_digest_) {
        if (auto slot = app_.slot.lock()) **slot = digest;
    }
    ClipboardService& clipboard = app_.platform.clipboard;
    if (auto text = std::get_if<std::string>(&content->main)) return clipboard.write_text(*text, content->formats).has_value();
    return clipboard.write_picture(std::get<Picture>(content->main), content->formats).has_value();
}

std::optional<Outcome> Watcher::text_change(std::string text, std::vector<ClipFormat> formats,
                                            const std::vector<std::string>& excluded) {
    // The history only ever holds valid UTF-8: ill-formed bytes from another program become U+FFFD.
    text = make_valid_utf8(text);
    // The same text with other formatting is a change too: it brings the clip its new formats.
    std::string plain_digest = sha256_hex(text);
    std::string digest = content_digest(plain_digest, formats);
    if (digest == last_text_digest_) {
        baseline_ = false;
        return std::nullopt;
    }
    last_text_digest_ = digest;
    last_plain_text_digest_ = std::move(plain_digest);
    last_picture_digest_.clear();
    auto source = app_.platform.clipboard.owner_program();
    if (screen_out(digest, source, excluded)) return std::nullopt;
    return note_outcome(capture(app_, CaptureEvent{std::move(text), std::move(source), {}, std::move(formats)}));
}

std::optional<Outcome> Watcher::picture_change(Picture picture, std::vector<ClipFormat> formats,
                                               const std::vector<std::string>& excluded) {
    CaptureEvent event{std::move(picture), std::nullopt};
    const Picture& pixels = std::get<Picture>(event.content);
    // The thumbnail needs nothing of what follows, so it is made meanwhile on another core; a
    // change screened out drops it.
    PictureWork work(pixels);
    const std::string pixels_digest = picture_digest(pixels);
    std::string digest = content_digest(pixels_digest, formats);
    trace("digest");
    if (digest == last_picture_digest_) {
        baseline_ = false;
        return std::nullopt;
    }
    last_picture_digest_ = digest;
    last_text_digest_.clear();
    last_plain_text_digest_.clear();
    event.source = app_.platform.clipboard.owner_program();
    if (screen_out(digest, event.source, excluded)) return std::nullopt;
    event.digest = pixels_digest;
    event.formats = std::move(formats);
    Outcome outcome = capture(app_, event, &work);
    if (outcome == Outcome::Stored) app_.picture_work.notify();
    return note_outcome(outcome);
}

void start_watcher(App& app) {
    std::thread([&app] {
        Watcher watcher(app);
        while (true) {
            app.platform.clipboard.wait_for_change(watcher.next_wait());
            watcher.poll();
        }
    }).detach();
}

}  // namespace fen
