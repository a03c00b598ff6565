#include "platform/linux/x11_display.hpp"

#include <cstring>
#include <map>
#include <mutex>

namespace fen {
namespace {

// Xlib has one error handler per process. Ours answers for our own connections and hands
// everything else to the handler that was there before (GTK's, in the desktop program).
struct ErrorLog {
    std::mutex mutex;
    std::map<Display*, unsigned long> last_error_serial;  // our connections only
    XErrorHandler previous_handler = nullptr;
};

// Built on first use, so connections may be opened during static initialisation too.
ErrorLog& error_log() {
    static ErrorLog log;
    return log;
}

int on_x_error(Display* display, XErrorEvent* event) {
    ErrorLog& log = error_log();
    {
        std::lock_guard lock(log.mutex);
        auto it = log.last_error_serial.find(display);
        if (it != log.last_error_serial.end()) {
            it->second = event->serial;
            return 0;
        }
    }
    return log.previous_handler ? log.previous_handler(display, event) : 0;
}

void install_handler_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        error_log().previous_handler = XSetErrorHandler(on_x_error);
    });
}

}  // namespace

void DisplayCloser::operator()(Display* display) const {
    {
        ErrorLog& log = error_log();
        std::lock_guard lock(log.mutex);
        log.last_error_serial.erase(display);
    }
    XCloseDisplay(display);
}

Result<DisplayPtr> open_display() {
    install_handler_once();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        const char* name = XDisplayName(nullptr);
        return fail(std::string("Cannot open the X display \"") + (name ? name : "") + "\"");
    }
    ErrorLog& log = error_log();
    std::lock_guard lock(log.mutex);
    log.last_error_serial[display] = 0;
    return DisplayPtr(display);
}

Atom intern_atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

Atom existing_atom(Display* display, const char* name) {
    return XInternAtom(display, name, True);
}

std::string atom_name(Display* display, Atom atom) {
    if (atom == None) return {};
    char* name = XGetAtomName(display, atom);
    if (!name) return {};
    std::string out(name);
    XFree(name);
    return out;
}

Window create_message_window(Display* display) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    return XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                         CopyFromParent, CWEventMask, &attributes);
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), first_serial_(NextRequest(display)) {}

ErrorTrap::~ErrorTrap() = default;

bool ErrorTrap::failed() {
    XSync(display_, False);
    ErrorLog& log = error_log();
    std::lock_guard lock(log.mutex);
    auto it = log.last_error_serial.find(display_);
    return it != log.last_error_serial.end() && it->second >= first_serial_;
}

std::string errno_text(int error) {
    return std::strerror(error);
}

}  // namespace fen
