// Capture latency on a real X server: the time from another program's copy until the
// watcher has stored the row. The benchmark starts its own Xvfb and runs a watcher thread
// with the desktop program's loop (wait up to 450 ms for a new owner, then poll). Each
// copy is one lap, so the median and 95th percentile are over 30 copies.
//   XclipCopyToRow: `xclip -selection clipboard -i` is started and fed the text; its process
//     start is part of the time, as it is for a person's copy in another program.
//   OwnerWriteToRow: a second clipboard connection of our own takes the clipboard, which
//     shows the watcher's share without a process start; OwnerWriteHtmlToRow the same with
//     200 KB of text/html beside the text, as a browser offers a copied table.
//   PickToPasted/0 and /1: a stored clip put back on the clipboard as copy_clip does (read
//     under the store lock, written by the selection owner) until another program has read it
//     whole: its text (0), or its 200 KB of text/html (1).
//   QuitToKept: a program that owns the clipboard (text and text/html) closes its connection
//     without a word, until another program can read the text/html again from us.
// The counters watcher_*_ms give the part from the end of the watcher's wait (the new owner
// reported) until the row is stored: reading the content and the capture.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/sim_shell.hpp"
#include "app/watcher.hpp"
#include "platform/linux/linux_platform.hpp"
#include "platform/linux/x11_clipboard.hpp"
#include "laps.hpp"
#include "capture/capture.hpp"
#include "app/paste.hpp"
#include "store/copy.hpp"

extern char** environ;

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr int kCopies = 30;

// Starts a private Xvfb and points $DISPLAY at it; the server dies with this process.
pid_t start_xvfb() {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) std::abort();
    const pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(ready[1], 3);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    char c;
    pollfd p{ready[0], POLLIN, 0};
    while (poll(&p, 1, 30'000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(ready[0]);
    if (number.empty()) {
        std::fprintf(stderr, "Xvfb did not start (scripts/install-deps installs it)\n");
        std::abort();
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return pid;
}

// `xclip -selection clipboard -i` fed with `text`; gives its pid (the process that forks
// the owner and exits).
pid_t spawn_xclip(const std::string& text) {
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("xclip"), const_cast<char*>("-selection"), const_cast<char*>("clipboard"),
                    const_cast<char*>("-i"), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "xclip", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    if (spawned != 0) {
        close(in[1]);
        return -1;
    }
    (void)!write(in[1], text.data(), text.size());
    close(in[1]);
    return pid;
}

// The private display, an App on the Linux platform over a fresh data directory, and the
// watcher thread, shared by every repetition and torn down at exit.
struct Recorder {
    pid_t xvfb = -1;
    std::filesystem::path dir;
    fen::Clock clock;
    fen::RecordingEvents events;
    fen::SimShell shell;
    std::unique_ptr<fen::LinuxPlatform> desktop;
    std::unique_ptr<fen::App> app;
    std::unique_ptr<fen::X11Clipboard> other;  // the second program for OwnerWriteToRow

    std::mutex mutex;
    std::condition_variable stored_cv;
    uint64_t stored = 0;
    SteadyClock::time_point stored_at;
    // When the wait before that poll ended: the watcher's own share is stored_at - woke_at.
    SteadyClock::time_point woke_at;
    std::atomic<bool> stop{false};
    std::thread thread;

    Recorder() {
        signal(SIGPIPE, SIG_IGN);
        xvfb = start_xvfb();
        std::string tmpl = (std::filesystem::temp_directory_path() / "fennimar-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        auto opened = fen::LinuxPlatform::open();
        if (!opened) std::abort();
        desktop = std::move(*opened);
        auto second = fen::X11Clipboard::open();
        if (!second) std::abort();
        other = std::move(*second);
        auto store = fen::open_store(dir / "data");
        if (!store) std::abort();
        fen::Settings settings = fen::load_settings((*store)->db);
        app = std::make_unique<fen::App>(std::move(*store), settings, clock, events, shell, desktop->platform());
        thread = std::thread([this] {
            fen::Watcher watcher(*app);
            while (!stop.load()) {
                app->platform.clipboard.wait_for_change(std::chrono::milliseconds(450));
                const auto woke = SteadyClock::now();
                if (watcher.poll() == fen::Outcome::Stored) {
                    std::lock_guard lock(mutex);
                    ++stored;
                    stored_at = SteadyClock::now();
                    woke_at = woke;
                    stored_cv.notify_all();
                }
            }
        });
    }

    ~Recorder() {
        stop = true;
        thread.join();
        app.reset();
        other.reset();
        desktop.reset();
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    uint64_t stored_count() {
        std::lock_guard lock(mutex);
        return stored;
    }

    struct Stored {
        SteadyClock::time_point at, woke;
    };
    // When the watcher stored one more row than `before`, or nothing after 10 s.
    std::optional<Stored> wait_stored(uint64_t before) {
        std::unique_lock lock(mutex);
        if (!stored_cv.wait_for(lock, std::chrono::seconds(10), [&] { return stored > before; })) return std::nullopt;
        return Stored{stored_at, woke_at};
    }
};

Recorder& recorder() {
    static Recorder r;
    return r;
}

std::string next_text() {
    static int n = 0;
    return "copy number " + std::to_string(++n) + " for the latency benchmark";
}

// Times copies from `copy` (which puts the text on the clipboard, or returns an error) until
// the watcher has stored each one.
template <class Copy>
void measure_copies(benchmark::State& state, Copy&& copy) {
    Recorder& r = recorder();
    fen::bench::Laps copies, watcher;
    for (auto _ : state) {
        const std::string text = next_text();
        const uint64_t before = r.stored_count();
        const auto start = SteadyClock::now();
        if (const char* error = copy(r, text)) {
            state.SkipWithError(error);
            break;
        }
        const auto stored = r.wait_stored(before);
        if (!stored) {
            state.SkipWithError("the copy was not stored within 10 s");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(stored->at - start).count());
        copies.add(stored->at - start);
        watcher.add(stored->at - stored->woke);
    }
    copies.report(state);
    watcher.report(state, "watcher");
}

void BM_XclipCopyToRow(benchmark::State& state) {
    measure_copies(state, [](Recorder&, const std::string& text) -> const char* {
        const pid_t xclip = spawn_xclip(text);
        if (xclip < 0) return "xclip could not be started (scripts/install-deps installs it)";
        // The started process exits once it has forked the one that serves the selection.
        waitpid(xclip, nullptr, 0);
        return nullptr;
    });
}
BENCHMARK(BM_XclipCopyToRow)->Iterations(kCopies)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OwnerWriteToRow(benchmark::State& state) {
    measure_copies(state, [](Recorder& r, const std::string& text) -> const char* {
        return r.other->write_text(text) ? nullptr : "the second connection could not take the clipboard";
    });
}
BENCHMARK(BM_OwnerWriteToRow)->Iterations(kCopies)->UseManualTime()->Unit(benchmark::kMillisecond);

// About 200 KB of HTML: a table as a browser puts it on the clipboard.
const std::string& big_html() {
    static const std::string html = [] {
        std::string out = "<meta charset=\"utf-8\"><table>";
        for (int row = 0; out.size() < 200 * 1024; ++row)
            out += "<tr><td><b>Row " + std::to_string(row) + "</b></td><td style=\"color:#333\">a cell of text</td></tr>";
        return out + "</table>";
    }();
    return html;
}

void BM_OwnerWriteHtmlToRow(benchmark::State& state) {
    const std::vector<fen::ClipFormat> html = {{"text/html", big_html()}};
    measure_copies(state, [&](Recorder& r, const std::string& text) -> const char* {
        return r.other->write_text(text, html) ? nullptr : "the second connection could not take the clipboard";
    });
}
BENCHMARK(BM_OwnerWriteHtmlToRow)->Iterations(kCopies)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PickToPasted(benchmark::State& state) {
    Recorder& r = recorder();
    const bool html = state.range(0) == 1;
    const std::vector<fen::ClipFormat> formats = {{"text/html", big_html()}};
    const std::string text = next_text();
    const uint64_t before = r.stored_count();
    if (!r.other->write_text(text, html ? std::span<const fen::ClipFormat>(formats) : std::span<const fen::ClipFormat>()) ||
        !r.wait_stored(before)) {
        state.SkipWithError("the clip to pick was not stored");
        return;
    }
    const int64_t id = [&] {
        auto store = r.app->store.lock();
        return fen::newest_clip(store->db).value().value();
    }();
    const char* target = html ? "text/html" : "UTF8_STRING";
    const size_t expected = html ? big_html().size() : text.size();
    fen::bench::Laps laps;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        auto content = [&] {
            auto store = r.app->store.lock();
            return fen::prepare_copy(*store, id, r.clock.now_ms());
        }();
        if (!content || !fen::write_clipboard(*r.app, *content)) {
            state.SkipWithError("the clip could not be put back");
            break;
        }
        auto read = r.other->read_target(target);
        const auto end = SteadyClock::now();
        if (!read || read->bytes.size() != expected) {
            state.SkipWithError("the other program did not read the clip whole");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        laps.add(end - start);
    }
    laps.report(state);
}
BENCHMARK(BM_PickToPasted)->Arg(0)->Arg(1)->Iterations(kCopies)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_QuitToKept(benchmark::State& state) {
    Recorder& r = recorder();
    fen::bench::Laps laps;
    for (auto _ : state) {
        const std::string text = next_text();
        const std::string html = "<b>" + text + "</b>";
        const std::vector<fen::ClipFormat> formats = {{"text/html", html}};
        auto quitting = fen::X11Clipboard::open();
        const uint64_t before = r.stored_count();
        if (!quitting || !(*quitting)->write_text(text, formats) || !r.wait_stored(before)) {
            state.SkipWithError("the copy of the program that quits was not stored");
            break;
        }
        const auto start = SteadyClock::now();
        quitting->reset();
        bool kept = false;
        while (SteadyClock::now() - start < std::chrono::seconds(5)) {
            auto read = r.other->read_target("text/html");
            if (read && std::string(read->bytes.begin(), read->bytes.end()) == html) {
                kept = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto end = SteadyClock::now();
        if (!kept) {
            state.SkipWithError("the clipboard did not come back within 5 s");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        laps.add(end - start);
    }
    laps.report(state);
}
BENCHMARK(BM_QuitToKept)->Iterations(kCopies)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
