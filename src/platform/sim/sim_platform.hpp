#pragma once
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace fen {

// A primary selection in memory. Another program's selection is simulated with
// select_elsewhere(); each call is one change, as each step of a drag is on a desktop.
class SimPrimarySelection final : public PrimarySelection {
public:
    void select_elsewhere(std::optional<std::string> text, std::vector<std::string> extra_formats,
                          std::optional<std::string> source);
    // The program's own write.
    void set_own(std::string_view text);
    // The text it holds (empty until something was put there).
    std::string text();

    uint64_t sequence_number() override;
    bool offers_format(std::string_view name) override;
    std::optional<std::string> read_text() override;
    std::optional<std::string> owner_program() override;

private:
    std::mutex mutex_;
    std::optional<std::string> text_;
    std::vector<std::string> formats_;
    std::optional<std::string> source_;
    uint64_t sequence_ = 1;
};

// A clipboard in memory, for tests and the headless bridge. Another program's copy is
// simulated with copy_elsewhere(); the program's own writes go through write_*().
class SimClipboard final : public ClipboardService {
public:
    struct Snapshot {
        std::optional<std::string> text;
        std::optional<Picture> picture;
        // The names it is offered under, and the kept formats among them with their bytes.
        std::vector<std::string> formats;
        std::vector<ClipFormat> kept;
        std::optional<std::string> source;
    };

    // Another program puts content on the clipboard, with `kept` beside it (offered under
    // their names too); the sequence number advances.
    void copy_elsewhere(std::optional<std::string> text, std::optional<Picture> picture,
                        std::vector<std::string> extra_formats, std::optional<std::string> source,
                        std::vector<ClipFormat> kept = {});
    Snapshot snapshot();
    // The program that owns the clipboard quits: as a GTK program does, asking to have its
    // content kept (the content stays until answered), or without a word (it goes at once).
    void owner_quits(OwnerLeft how);
    // The answer given to the last program that asked to have its content kept.
    std::optional<bool> save_answer();
    // Makes the next writes fail with this text (nothing: writes work again).
    void fail_writes(std::optional<std::string> error);

    uint64_t sequence_number() override;
    bool offers_format(std::string_view name) override;
    std::optional<std::string> read_text() override;
    std::optional<Picture> read_picture() override;
    std::optional<std::string> owner_program() override;
    std::vector<ClipFormat> read_formats() override;
    Status write_text(std::string_view text, std::span<const ClipFormat> formats = {}) override;
    Status write_picture(const Picture& picture, std::span<const ClipFormat> formats = {}) override;
    Status write_primary_text(std::string_view text) override;
    // What the primary selection holds (empty until something was put there).
    std::string primary();
    SimPrimarySelection& selection() { return selection_; }
    // Makes the system one without a primary selection, as Windows is.
    void drop_primary_selection() { has_selection_ = false; }
    PrimarySelection* primary_selection() override;
    void wait_for_change(std::chrono::milliseconds timeout) override;
    OwnerLeft take_owner_left() override;
    void answer_save(bool kept) override;

private:
    std::mutex mutex_;
    Snapshot content_;
    uint64_t sequence_ = 1;
    SimPrimarySelection selection_;
    std::atomic<bool> has_selection_{true};
    std::optional<std::string> write_error_;
    OwnerLeft left_ = OwnerLeft::No;
    std::optional<bool> save_answer_;
};

// Records paste keystrokes instead of sending them.
class SimInput final : public Input {
public:
    Status send_paste_keystroke(PasteKeys keys) override;
    std::optional<std::string> focused_program() override;
    // Keystrokes sent since the last call.
    int take_pastes();
    // The last keystroke sent.
    std::optional<PasteKeys> last_keys();
    // Makes the window in front belong to that program (nothing: unknown).
    void set_focused_program(std::optional<std::string> program);

private:
    std::mutex mutex_;
    int pastes_ = 0;
    std::optional<PasteKeys> last_keys_;
    std::optional<std::string> focused_;
};

// Records what would have been opened or revealed.
class SimOpener final : public Opener {
public:
    Status open_link(const std::string& url) override;
    Status reveal_path(const std::string& path) override;
    std::vector<std::string> take_opened();
    std::vector<std::string> take_revealed();

private:
    std::mutex mutex_;
    std::vector<std::string> opened_;
    std::vector<std::string> revealed_;
};

// Downloads, Documents and the home as fixed folders (any may be missing).
class SimFolders final : public KnownFolders {
public:
    std::optional<std::filesystem::path> downloads_dir;
    std::optional<std::filesystem::path> documents_dir;
    std::optional<std::filesystem::path> home_dir;
    Result<std::filesystem::path> downloads() override;
    Result<std::filesystem::path> documents() override;
    Result<std::filesystem::path> home() override;
};

// The simulated platform as one object.
struct SimPlatform {
    SimClipboard clipboard;
    SimInput input;
    SimOpener opener;
    SimFolders folders;
    Platform platform() { return Platform{clipboard, input, opener, folders}; }
};

}  // namespace fen
