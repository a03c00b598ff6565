/*
 * Simulates the desktop in memory: calls such as copy_elsewhere(), select_elsewhere(),
 * owner_quits() and set_focused_program() stage what other programs do, and the interface methods
 * answer from that same state. The program's own writes, keystrokes and opened links are recorded
 * there too, and the take_ methods hand a record over and reset it. The clipboard, selection,
 * input and opener each lock a mutex of their own, so one thread can stage events while another
 * reads. SimFolders has no lock. The clipboard and the primary selection count their changes
 * separately, each raising its number under the lock that guards its content.
 */
#include "platform/sim/sim_platform.hpp"

#include <algorithm>
#include <utility>
#include <thread>

namespace fen {

namespace {
// The target names the X11 clipboard offers, so that the simulation looks like the desktop.
constexpr const char* kTextFormat = "UTF8_STRING";
constexpr const char* kPictureFormat = "image/png";
}  // namespace

// Absent text offers no text name, but an empty string still offers UTF8_STRING. Text "a" with the
// extra format "x" is offered as {"UTF8_STRING", "x"}. Names given twice are listed twice.
void SimClipboard::copy_elsewhere(std::optional<std::string> text, std::optional<Picture> picture,
                                  std::vector<std::string> extra_formats, std::optional<std::string> source,
                                  std::vector<ClipFormat> kept) {
    std::lock_guard lock(mutex_);
    // Starting from an empty snapshot keeps a text from surviving beside a later picture.
    content_ = Snapshot{};
    if (text) content_.formats.push_back(kTextFormat);
    if (picture) content_.formats.push_back(kPictureFormat);
    for (auto& f : extra_formats) content_.formats.push_back(std::move(f));
    // The names have to be copied out before the next line moves the list away.
    for (const auto& f : kept) content_.formats.push_back(f.mime);
    content_.kept = std::move(kept);
    content_.text = std::move(text);
    content_.picture = std::move(picture);
    content_.source = std::move(source);
    // Counts even when the new content equals the old, so copying the same text twice is two
    // changes.
    ++sequence_;
}

// One copy under one lock, so its text, formats and source belong to the same change; separate
// reads could straddle two.
SimClipboard::Snapshot SimClipboard::snapshot() {
    std::lock_guard lock(mutex_);
    return content_;
}

// The error stays in force for each write_text() and write_picture() until it is cleared;
// copy_elsewhere() and write_primary_text() ignore it.
void SimClipboard::fail_writes(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    write_error_ = std::move(error);
}

uint64_t SimClipboard::sequence_number() {
    std::lock_guard lock(mutex_);
    return sequence_;
}

bool SimClipboard::offers_format(std::string_view name) {
    std::lock_guard lock(mutex_);
    return std::find(content_.formats.begin(), content_.formats.end(), name) != content_.formats.end();
}

std::optional<std::string> SimClipboard::read_text() {
    std::lock_guard lock(mutex_);
    return content_.text;
}

std::optional<Picture> SimClipboard::read_picture() {
    std::lock_guard lock(mutex_);
    return content_.picture;
}

std::optional<std::string> SimClipboard::owner_program() {
    std::lock_guard lock(mutex_);
    return content_.source;
}

// Walks kept_formats() rather than the stored list, so the result follows that order, and a stored
// format that it doesn't name is left out although offers_format() still finds it.
std::vector<ClipFormat> SimClipboard::read_formats() {
    std::lock_guard lock(mutex_);
    std::vector<ClipFormat> formats;
    for (auto mime : kept_formats())
        if (const ClipFormat* f = find_format(content_.kept, mime)) formats.push_back(*f);
    return formats;
}

Status SimClipboard::write_text(std::string_view text, std::span<const ClipFormat> formats) {
    std::lock_guard lock(mutex_);
    // Checked before anything is touched: a failed write leaves the old content and its sequence
    // number in place.
    if (write_error_) return fail(*write_error_);
    content_ = Snapshot{};
    content_.text = std::string(text);
    content_.formats.assign(plain_text_formats().begin(), plain_text_formats().end());
    for (const auto& f : formats) content_.formats.push_back(f.mime);
    content_.kept.assign(formats.begin(), formats.end());
    content_.source = "fennimar";
    ++sequence_;
    return {};
}

Status SimClipboard::write_picture(const Picture& picture, std::span<const ClipFormat> formats) {
    std::lock_guard lock(mutex_);
    if (write_error_) return fail(*write_error_);
    content_ = Snapshot{};
    // The picture is stored as it is, without encoding; image/png is just the name it is offered
    // under.
    content_.picture = picture;
    content_.formats = {kPictureFormat};
    for (const auto& f : formats) content_.formats.push_back(f.mime);
    content_.kept.assign(formats.begin(), formats.end());
    content_.source = "fennimar";
    ++sequence_;
    return {};
}

// Sleeps for the whole timeout, as a change does not wake it; the caller sees changes through
// sequence_number(). The mutex is not held, so others can change the content meanwhile.
void SimClipboard::wait_for_change(std::chrono::milliseconds timeout) { std::this_thread::sleep_for(timeout); }

void SimClipboard::owner_quits(OwnerLeft how) {
    std::lock_guard lock(mutex_);
    left_ = how;
    // Any other way of leaving keeps both the content and the number, so only take_owner_left()
    // shows that the owner went.
    if (how == OwnerLeft::Vanished) {
        content_ = Snapshot{};
        ++sequence_;
    }
}

OwnerLeft SimClipboard::take_owner_left() {
    std::lock_guard lock(mutex_);
    // Reading resets the state, so one quit is reported once; of two quits before a call, the
    // later one counts.
    return std::exchange(left_, OwnerLeft::No);
}

void SimClipboard::answer_save(bool kept) {
    std::lock_guard lock(mutex_);
    // Kept until the next answer: neither save_answer() nor a new owner_quits() clears it.
    save_answer_ = kept;
}

std::optional<bool> SimClipboard::save_answer() {
    std::lock_guard lock(mutex_);
    return save_answer_;
}

Status SimInput::send_paste_keystroke(PasteKeys keys) {
    std::lock_guard lock(mutex_);
    ++pastes_;
    last_keys_ = keys;
    return {};
}

std::optional<std::string> SimInput::focused_program() {
    std::lock_guard lock(mutex_);
    return focused_;
}

std::optional<PasteKeys> SimInput::last_keys() {
    std::lock_guard lock(mutex_);
    return last_keys_;
}

void SimInput::set_focused_program(std::optional<std::string> program) {
    std::lock_guard lock(mutex_);
    focused_ = std::move(program);
}

// The selection has its own mutex and counter, so the clipboard's sequence number does not move.
Status SimClipboard::write_primary_text(std::string_view text) {
    selection_.set_own(text);
    return {};
}

std::string SimClipboard::primary() { return selection_.text(); }

// Null once drop_primary_selection() was called, though selection() and primary() still reach the
// object. The pointer is to a member and lives as long as this clipboard.
PrimarySelection* SimClipboard::primary_selection() { return has_selection_ ? &selection_ : nullptr; }

void SimPrimarySelection::select_elsewhere(std::optional<std::string> text, std::vector<std::string> extra_formats,
                                           std::optional<std::string> source) {
    std::lock_guard lock(mutex_);
    formats_.clear();
    if (text) formats_.push_back(kTextFormat);
    for (auto& f : extra_formats) formats_.push_back(std::move(f));
    text_ = std::move(text);
    source_ = std::move(source);
    ++sequence_;
}

void SimPrimarySelection::set_own(std::string_view text) {
    std::lock_guard lock(mutex_);
    text_ = std::string(text);
    formats_ = {kTextFormat};
    source_ = "fennimar";
    ++sequence_;
}

std::string SimPrimarySelection::text() {
    std::lock_guard lock(mutex_);
    // No text and an empty text both give "" here; read_text() tells them apart.
    return text_.value_or("");
}

uint64_t SimPrimarySelection::sequence_number() {
    std::lock_guard lock(mutex_);
    return sequence_;
}

bool SimPrimarySelection::offers_format(std::string_view name) {
    std::lock_guard lock(mutex_);
    return std::find(formats_.begin(), formats_.end(), name) != formats_.end();
}

std::optional<std::string> SimPrimarySelection::read_text() {
    std::lock_guard lock(mutex_);
    return text_;
}

std::optional<std::string> SimPrimarySelection::owner_program() {
    std::lock_guard lock(mutex_);
    return source_;
}

int SimInput::take_pastes() {
    std::lock_guard lock(mutex_);
    // Read and reset under one lock, so a keystroke from another thread is not lost: three sends
    // give 3, and the next call 0. last_keys_ stays as it was.
    return std::exchange(pastes_, 0);
}

Status SimOpener::open_link(const std::string& url) {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    return {};
}

Status SimOpener::reveal_path(const std::string& path) {
    std::lock_guard lock(mutex_);
    revealed_.push_back(path);
    return {};
}

std::vector<std::string> SimOpener::take_opened() {
    std::lock_guard lock(mutex_);
    // Hands over the links in the order they were opened and leaves an empty list.
    return std::exchange(opened_, {});
}

std::vector<std::string> SimOpener::take_revealed() {
    std::lock_guard lock(mutex_);
    return std::exchange(revealed_, {});
}

// Fails when no path is set, but does not check that a set path exists on disk; documents() and
// home() work alike.
Result<std::filesystem::path> SimFolders::downloads() {
    if (downloads_dir) return *downloads_dir;
    return fail("No Downloads folder is set up");
}

Result<std::filesystem::path> SimFolders::documents() {
    if (documents_dir) return *documents_dir;
    return fail("No Documents folder is set up");
}

Result<std::filesystem::path> SimFolders::home() {
    if (home_dir) return *home_dir;
    return fail("No home folder is set up");
}

}  // namespace fen
