#include "app/cli/input.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <termios.h>
#include <unistd.h>

namespace fen::cli {
namespace {

// The terminal's settings while echo is off, restored by the signal handler too, so that an
// interrupted prompt does not leave the terminal silent.
struct termios saved_terminal;

void restore_and_reraise(int signal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_terminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::optional<std::string> read_line(int fd) {
    std::string line;
    bool any = false;
    char c;
    while (true) {
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        any = true;
        if (c == '\n') break;
        line += c;
    }
    if (!any) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

Input read_standard_input(size_t limit) {
    Input input;
    std::string text;
    char buffer[65536];
    while (true) {
        ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            input.error = std::strerror(errno);
            return input;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > limit) return input;
    }
    input.text = std::move(text);
    return input;
}

std::optional<std::string> read_passphrase() {
    if (!isatty(STDIN_FILENO)) return read_line(STDIN_FILENO);
    std::fputs("Passphrase: ", stderr);
    std::fflush(stderr);
    bool silenced = tcgetattr(STDIN_FILENO, &saved_terminal) == 0;
    if (silenced) {
        struct termios quiet = saved_terminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        std::signal(SIGINT, restore_and_reraise);
        std::signal(SIGTERM, restore_and_reraise);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    auto line = read_line(STDIN_FILENO);
    if (silenced) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_terminal);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
    return line;
}

}  // namespace fen::cli
