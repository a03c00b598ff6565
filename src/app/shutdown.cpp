#include "app/shutdown.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <initializer_list>
#include <optional>
#include <thread>

#include "store/wipe.hpp"

namespace fen {
namespace {

int signal_pipe[2] = {-1, -1};

// Only what is safe in a signal handler; a thread of its own does the rest.
void note_signal(int) {
    int saved = errno;
    char byte = 0;
    (void)!::write(signal_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void end_program(App& app, int code) {
    // The process ends without destructors: the sync passphrase, if still held, is wiped here.
    app.sync.forget_passphrase();
    std::promise<void> closed;
    std::future<void> done = closed.get_future();
    // The lock is taken on a thread of its own so that a unit of work that never ends cannot
    // keep the program from ending.
    std::thread([&app, &closed] {
        static std::optional<Locked<Store>::Guard> held;
        held.emplace(app.store.lock());
        close_store(**held);
        closed.set_value();
    }).detach();
    done.wait_for(kCloseWait);
    // Not every stream: standard input may be locked by a read that never returns.
    std::fflush(stdout);
    std::fflush(stderr);
    // Other threads still hold pointers into App: end without running destructors under them.
    std::_Exit(code);
}

void end_program_on_signals(App& app) {
    if (::pipe2(signal_pipe, O_CLOEXEC) != 0) return;
    struct sigaction action = {};
    action.sa_handler = note_signal;
    action.sa_flags = SA_RESTART;  // the bridge's read of its input goes on undisturbed
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
    std::thread([&app] {
        char byte;
        while (::read(signal_pipe[0], &byte, 1) < 0 && errno == EINTR) {
        }
        end_program(app, 0);
    }).detach();
}

}  // namespace fen
