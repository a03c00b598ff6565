#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "capture/capture.hpp"

namespace fen {

// How long the primary selection must stay the same before it is recorded. A drag changes the
// selection at every step, tens of times a second, and a hand that pauses in a drag rarely rests
// half a second; yet half a second after letting go is soon enough to find the text in quick
// paste. Counted from the poll that first saw the last change, so a selection is recorded
// between 0.5 and about 1 s after the user stops selecting.
constexpr std::chrono::milliseconds kSelectionSettle{500};

// Monotonic milliseconds, for the selection's settling time: never the wall clock, which jumps.
using SteadyNow = std::function<int64_t()>;
int64_t steady_now_ms();

// Watches the clipboard, and with `keepSelectedText` the primary selection, and feeds new
// content to the capture pipeline, screening out pauses, the locked vault, content that asks
// monitors to look away, repeats, the program's own writes and excluded programs.
class Watcher {
public:
    explicit Watcher(App& app, SteadyNow now = steady_now_ms) : app_(app), now_(std::move(now)) {}
    // One poll, without the sleep before it: the capture's outcome (the clipboard's when both
    // the clipboard and the selection gave one), or nothing when this poll handed nothing to
    // the pipeline.
    std::optional<Outcome> poll();
    // How long to sleep before the next poll: the poll interval, or less when a selection
    // settles sooner.
    std::chrono::milliseconds next_wait() const;

private:
    std::optional<Outcome> clipboard_change(const Settings& settings);
    // Once recording is on after a command turned it back on: whether the content on the
    // clipboard is the one of before the command (a baseline) or a copy made since.
    void take_resume();
    // The primary selection: a change is only noted; once it has stayed the same for
    // kSelectionSettle its text is screened like a copied text.
    std::optional<Outcome> selection_change(const Settings& settings);
    std::optional<Outcome> settled_selection(PrimarySelection& selection, const Settings& settings);
    // Pause, the locked vault, or the selection not wanted: what is there then is never recorded.
    void forget_selection();

    std::optional<Outcome> text_change(std::string text, std::vector<ClipFormat> formats,
                                       const std::vector<std::string>& excluded);
    std::optional<Outcome> picture_change(Picture picture, std::vector<ClipFormat> formats,
                                          const std::vector<std::string>& excluded);
    // Empties a last-written slot when it holds this digest: the program's own write.
    static bool take_own_write(PoisonLock<std::optional<std::string>>& slot, const std::string& digest);
    std::optional<Outcome> note_outcome(Outcome outcome);
    // When the program that owned the clipboard goes, the newest clip goes back on it with its
    // formats, if the content that went is in the history and the settings want it.
    void keep_clipboard(const Settings& settings);
    // Recording is off: nothing goes back, and a program that asks is told so.
    void refuse_keeping();
    bool put_back_newest();
    // The steps shared by both kinds of content once the digest is new.
    bool screen_out(const std::string& digest, const std::optional<std::string>& source,
                    const std::vector<std::string>& excluded);

    App& app_;
    std::optional<uint64_t> last_sequence_;
    bool sequence_valid_ = false;
    // When set, the next content read is only remembered, not captured.
    bool baseline_ = false;
    // The last text's digest with its formats, and of the text alone (what a selection is
    // compared with).
    std::string last_text_digest_;
    std::string last_plain_text_digest_;
    std::string last_picture_digest_;
    // Whether the content the clipboard last held is in the history (stored, refreshed or
    // the program's own write).
    bool in_history_ = false;

    SteadyNow now_;
    std::optional<uint64_t> last_selection_sequence_;
    // Whether the last selection sequence was taken while the selection was wanted.
    bool selection_sequence_valid_ = false;
    // When set, whatever is selected when the selection is next looked at stays unrecorded.
    bool selection_baseline_ = false;
    // When a poll first saw the selection change that has not settled yet.
    std::optional<int64_t> selection_changed_at_;
    std::string last_selection_digest_;
};

// Called by a command that turns recording back on (resume, unlock) before recording is on
// again for the watcher: notes where the clipboard stands, so that a copy made as soon as the
// command has answered is recorded and what was copied before it is not.
void note_recording_resumed(App& app);

// Starts the watcher thread: a poll every 450 ms, or sooner after a change when the
// platform reports new clipboard owners, or when a selection is due to have settled. Runs for the life of the process.
void start_watcher(App& app);

// Program names compared without regard to letter case or a trailing ".exe".
std::string normalise_program_name(std::string_view name);
bool is_excluded(const std::optional<std::string>& source, const std::vector<std::string>& excluded);

// The clipboard format names that ask monitors not to record the content, in the order
// they are checked.
const std::vector<std::string_view>& look_away_formats();

}  // namespace fen
