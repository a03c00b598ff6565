#include "app/shell/child_stderr.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>

namespace fen {
namespace {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Copies the pipe to the real standard error line by line. GLib sets its warnings off with an
// empty line before them: an empty line waits for the next, and goes with the warning.
void pass_on(int from, int to) {
    std::string pending;
    bool blank_held = false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<size_t>(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.empty() && !blank_held) {
                blank_held = true;
                continue;
            }
            if (is_portal_settings_warning(line)) {
                blank_held = false;
                continue;
            }
            if (blank_held) write_all(to, "\n");
            blank_held = line.empty();
            if (!line.empty()) write_all(to, line + "\n");
        }
    }
    if (blank_held) write_all(to, "\n");
    write_all(to, pending);
}

}  // namespace

bool is_portal_settings_warning(std::string_view line) {
    return line.find("Gdk-WARNING **") != std::string_view::npos &&
           line.find(": Failed to read portal settings: ") != std::string_view::npos;
}

void with_filtered_child_stderr(const std::function<void()>& spawn) {
    static std::once_flag made;
    static int filter_in = -1;
    std::call_once(made, [] {
        int ends[2];
        const int real = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (real < 0 || pipe2(ends, O_CLOEXEC) != 0) {
            if (real >= 0) close(real);
            return;
        }
        filter_in = ends[1];
        std::thread([from = ends[0], real] { pass_on(from, real); }).detach();
    });
    if (filter_in < 0) {
        spawn();
        return;
    }
    const int own = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    // dup2 clears close-on-exec on fd 2, so the children get the filter there.
    if (own < 0 || dup2(filter_in, STDERR_FILENO) < 0) {
        if (own >= 0) close(own);
        spawn();
        return;
    }
    spawn();
    dup2(own, STDERR_FILENO);
    close(own);
}

}  // namespace fen
