#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "capture/capture.hpp"

namespace fen {

// Watches the clipboard and feeds new content to the capture pipeline, screening out pauses,
// the locked vault, content that asks monitors to look away, repeats, the program's own
// writes and excluded programs.
class Watcher {
public:
    explicit Watcher(App& app) : app_(app) {}
    // One poll, without the sleep before it: the capture's outcome, or nothing when this poll
    // handed nothing to the pipeline.
    std::optional<Outcome> poll();

private:
    std::optional<Outcome> text_change(std::string text, const std::vector<std::string>& excluded);
    std::optional<Outcome> picture_change(Picture picture, const std::vector<std::string>& excluded);
    // Empties the last-written slot when it holds this digest: the program's own write.
    bool take_own_write(const std::string& digest);
    // The steps shared by both kinds of content once the digest is new.
    bool screen_out(const std::string& digest, const std::optional<std::string>& source,
                    const std::vector<std::string>& excluded);

    App& app_;
    std::optional<uint64_t> last_sequence_;
    bool sequence_valid_ = false;
    // When set, the next content read is only remembered, not captured.
    bool baseline_ = false;
    std::string last_text_digest_;
    std::string last_picture_digest_;
};

// Starts the watcher thread: a poll every 450 ms, or sooner after a change when the
// platform reports new clipboard owners. Runs for the life of the process.
void start_watcher(App& app);

// Program names compared without regard to letter case or a trailing ".exe".
std::string normalise_program_name(std::string_view name);
bool is_excluded(const std::optional<std::string>& source, const std::vector<std::string>& excluded);

// The clipboard format names that ask monitors not to record the content, in the order
// they are checked.
const std::vector<std::string_view>& look_away_formats();

}  // namespace fen
