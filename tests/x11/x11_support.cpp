/*
 * Gives the X11 tests a private display and other programs to share the clipboard with. An Xvfb
 * server is started before the first test, and its number goes into DISPLAY, where later
 * connections find it. Programs such as xclip are spawned with pipes for input and output, and
 * waiting for them is bounded by deadlines. ClipboardHelper runs a copy of this same executable,
 * which recognises its role from an environment variable, takes the clipboard before main is
 * reached and holds it until its input closes.
 */
#include "x11_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include "platform/linux/x11_owner.hpp"

extern char** environ;

namespace fen::testing {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The pointers lead into the strings of args, so args must outlive the result and stay unchanged.
// The closing null is what the exec family expects.
std::vector<char*> c_args(std::vector<std::string>& args) {
    std::vector<char*> out;
    for (auto& a : args) out.push_back(a.data());
    out.push_back(nullptr);
    return out;
}

// Waits for a child to end; kills it when it overstays.
int wait_child(pid_t pid, SteadyClock::time_point deadline) {
    for (;;) {
        int status = 0;
        // Asks without blocking, so the deadline is checked about every 2 ms.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // A child ended by a signal has no exit code and counts as -1, as do a failed wait and a
        // timeout.
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0) return -1;
        if (SteadyClock::now() > deadline) {
            kill(pid, SIGKILL);
            // Collects the killed child, which would otherwise stay behind as a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Reads a descriptor until it closes or the deadline passes.
std::string read_all(int fd, SteadyClock::time_point deadline) {
    std::string out;
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        // A closed far end also wakes poll; the read then returns 0 and ends the loop. What was
        // read before a timeout or error is still returned.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

// Reads until the first line is complete, the descriptor closes or the deadline passes.
std::string read_line(int fd, SteadyClock::time_point deadline) {
    std::string out;
    while (out.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char c;
        // One byte at a time, so nothing after the line end is taken from the pipe.
        if (read(fd, &c, 1) != 1) break;
        out.push_back(c);
    }
    return out;
}

void write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A pipe may take only part of the bytes, so the rest is sent in further rounds. On an
        // error, such as a reader that has gone, it stops without reporting.
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// A private X server for the whole test program.
class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Otherwise writing to a child that has already ended would kill the whole test program;
        // now the write fails instead.
        signal(SIGPIPE, SIG_IGN);
        int ready[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24",
                                         "-nolisten", "tcp", "-noreset"};
        // Built before the fork, so the child needs no allocation between fork and exec.
        auto argv = c_args(args);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            // The server goes with us even when a test crashes the program.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // Descriptor 3 must survive the exec. dup2 makes a copy without the close-on-exec
            // flag, but does nothing when both numbers are equal, so then the flag is cleared by
            // hand.
            if (ready[1] == 3)
                fcntl(3, F_SETFD, 0);
            else
                dup2(ready[1], 3);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execvp("Xvfb", argv.data());
            // Reached only if the exec fails. _exit skips the exit handlers and buffers copied
            // from the parent.
            _exit(127);
        }
        // While this end stayed open, a server that died early would not close the pipe, and the
        // read would last the full 30 seconds.
        close(ready[1]);
        // Xvfb writes its display number once it accepts connections.
        std::string number = read_line(ready[0], SteadyClock::now() + std::chrono::seconds(30));
        close(ready[0]);
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start (scripts/install-deps installs it)";
        // "99\n" becomes "99", and DISPLAY ":99".
        number.resize(number.find('\n'));
        setenv("DISPLAY", (":" + number).c_str(), 1);
    }

    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            wait_child(pid_, SteadyClock::now() + std::chrono::seconds(10));
        }
    }

private:
    pid_t pid_ = -1;
};

// GoogleTest takes ownership and calls SetUp before the first test.
[[maybe_unused]] ::testing::Environment* const xvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// The clipboard-owning helper: this very program under another name. It never reaches
// the tests.
[[maybe_unused]] const bool helper_ran = [] {
    // Runs while globals are initialised. In an ordinary run the variable is unset and the tests
    // go on.
    const char* mode = std::getenv("FENNIMAR_X11_HELPER");
    if (!mode || std::strcmp(mode, "own-clipboard") != 0) return false;
    const char* text = std::getenv("FENNIMAR_X11_HELPER_TEXT");
    auto owner = SelectionOwner::start();
    if (!owner) _exit(2);
    auto bytes = std::make_shared<const std::string>(text ? text : "");
    if (!(*owner)->offer({{"UTF8_STRING", bytes}})) _exit(3);
    // Written only once the clipboard is owned. endl flushes, which a pipe needs, because the
    // parent waits for this line.
    std::cout << "ready" << std::endl;
    char c;
    // Blocks until the parent closes the pipe or ends, so the helper can't outlive it for long.
    while (read(0, &c, 1) > 0) {
    }
    _exit(0);
}();

}  // namespace

Finished run_program(const std::vector<std::string>& argv, const std::string& input, bool capture,
                     std::chrono::seconds timeout) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    if (capture)
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = argv;
    auto c_argv = c_args(args);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, c_argv[0], &actions, nullptr, c_argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies. Keeping out[1] open here would stop read_all from ever seeing
    // the end of the output.
    close(in[0]);
    close(out[1]);
    Finished finished;
    if (spawned == 0) {
        // The input is written whole before any output is read, and the timeout counts only from
        // then on.
        write_all(in[1], input);
        // Programs that read to the end of their input, like xclip -i, wait for this.
        close(in[1]);
        const auto deadline = SteadyClock::now() + timeout;
        if (capture) finished.out = read_all(out[0], deadline);
        finished.status = wait_child(pid, deadline);
    } else {
        close(in[1]);
    }
    close(out[0]);
    return finished;
}

void xclip_copy(const std::string& bytes, const std::string& target) {
    // xclip stays in the background to serve the selection. With its output captured, the pipe
    // would stay open and read_all would wait for the deadline.
    const auto done = run_program({"xclip", "-selection", "clipboard", "-t", target, "-i"}, bytes, false);
    // A failed ASSERT leaves only this function; the calling test runs on.
    ASSERT_EQ(done.status, 0) << "xclip could not copy";
}

std::optional<std::string> xclip_paste(const std::string& target) {
    auto done = run_program({"xclip", "-selection", "clipboard", "-t", target, "-o"}, "", true);
    if (done.status != 0) return std::nullopt;
    return std::move(done.out);
}

bool wait_until_no_owner() {
    auto display = open_display();
    if (!display) return false;
    const Atom clipboard = intern_atom(display->get(), "CLIPBOARD");
    const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
    while (XGetSelectionOwner(display->get(), clipboard) != None) {
        if (SteadyClock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

Picture make_picture(uint32_t width, uint32_t height) {
    Picture picture{width, height, {}};
    // Widened to size_t first, so the product isn't computed in 32 bits.
    picture.rgba.reserve(size_t{width} * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Each channel follows its own pattern, so swapped axes or channels show. The pixel at
            // x 2, y 1 is 15, 13, 3, 255; larger values wrap at 256.
            picture.rgba.push_back(static_cast<uint8_t>(x * 7 + y));
            picture.rgba.push_back(static_cast<uint8_t>(y * 13));
            picture.rgba.push_back(static_cast<uint8_t>(x ^ y));
            picture.rgba.push_back(static_cast<uint8_t>(x % 3 == 0 ? 128 : 255));
        }
    }
    return picture;
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied, since setenv may invalidate the pointer. A variable that was unset is remembered as
    // such and unset again later.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

ClipboardHelper::ClipboardHelper(const std::filesystem::path& dir, const std::string& file_name,
                                 const std::string& text) {
    const auto program = dir / file_name;
    std::error_code error;
    // /proc/self/exe is the running program, so the helper's process carries the file name the
    // test chose.
    std::filesystem::copy_file("/proc/self/exe", program, std::filesystem::copy_options::overwrite_existing, error);
    if (error) return;

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    // Added to a copy of the environment, so this process never takes the helper's role itself.
    env.emplace_back("FENNIMAR_X11_HELPER=own-clipboard");
    env.emplace_back("FENNIMAR_X11_HELPER_TEXT=" + text);
    auto c_env = c_args(env);

    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> args = {program.string()};
    auto c_argv = c_args(args);
    const int spawned = posix_spawn(&pid_, c_argv[0], &actions, nullptr, c_argv.data(), c_env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    // Kept open for as long as the helper should own the clipboard. Close-on-exec keeps other
    // children from holding it open.
    stdin_fd_ = in[1];
    if (spawned != 0) {
        // A failed spawn leaves the number unspecified, and the destructor would wait for it.
        pid_ = -1;
        close(out[0]);
        return;
    }
    // An early exit closes the pipe and gives an empty line, so only a helper that owns the
    // clipboard counts as ready.
    const std::string said = read_line(out[0], SteadyClock::now() + std::chrono::seconds(10));
    close(out[0]);
    ready_ = said.starts_with("ready");
}

ClipboardHelper::~ClipboardHelper() {
    // Closing comes first because it is the helper's signal to end; waiting first would last ten
    // seconds and end in a kill.
    if (stdin_fd_ >= 0) close(stdin_fd_);
    if (pid_ > 0) wait_child(pid_, SteadyClock::now() + std::chrono::seconds(10));
}

}  // namespace fen::testing
