#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/picture.hpp"

namespace fen::testing {

// Every test of this program runs against a private Xvfb that the program starts before
// the first test (with $DISPLAY pointing at it) and stops after the last.

// What a finished program gave back.
struct Finished {
    int status = -1;  // exit status, or -1 when it was killed or did not finish in time
    std::string out;
};

// Runs a program with these arguments, feeding `input` to its standard input. With
// `capture`, waits for its standard output to close and returns it; without, its output
// goes nowhere (programs that fork and keep running, such as xclip -i, keep no pipe open).
Finished run_program(const std::vector<std::string>& argv, const std::string& input, bool capture,
                     std::chrono::seconds timeout = std::chrono::seconds(20));

// Another program copies: `xclip -selection clipboard -t <target> -i` with these bytes.
void xclip_copy(const std::string& bytes, const std::string& target = "UTF8_STRING");
// Another program pastes: the bytes `xclip -selection clipboard -t <target> -o` prints.
std::optional<std::string> xclip_paste(const std::string& target = "UTF8_STRING");

// Waits (up to ten seconds) until the X server says the clipboard has no owner.
bool wait_until_no_owner();

// A test picture with distinct pixels and some transparency.
Picture make_picture(uint32_t width, uint32_t height);

// Sets an environment variable for one scope (unset it with nullopt).
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A copy of this test program under another name that, started with
// FENNIMAR_X11_HELPER=own-clipboard, puts its argument on the clipboard itself, prints
// "ready" and serves it until its standard input closes.
class ClipboardHelper {
public:
    ClipboardHelper(const std::filesystem::path& dir, const std::string& file_name, const std::string& text);
    ~ClipboardHelper();
    ClipboardHelper(const ClipboardHelper&) = delete;
    ClipboardHelper& operator=(const ClipboardHelper&) = delete;
    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    bool ready_ = false;
};

}  // namespace fen::testing
