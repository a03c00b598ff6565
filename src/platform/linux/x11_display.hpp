#pragma once
#include <memory>
#include <string>

#include "platform/linux/x11.hpp"

#include "base/error.hpp"

namespace fen {

struct DisplayCloser {
    void operator()(Display* display) const;
};
// One connection to the X server. Each thread that talks to X has its own.
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Opens a connection to the display named by $DISPLAY. Protocol errors on it (a requestor
// window that vanished mid-transfer, say) are swallowed instead of ending the process.
Result<DisplayPtr> open_display();

Atom intern_atom(Display* display, const char* name);
// The atom of that name when some client has created it, else None.
Atom existing_atom(Display* display, const char* name);
std::string atom_name(Display* display, Atom atom);

// A small unmapped window that receives property changes: the endpoint of our selection
// requests and the owner of what we put on the clipboard.
Window create_message_window(Display* display);

// Runs a request and reports whether the server refused it, by syncing with the server.
// Use sparingly: the sync is a round trip.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Syncs and tells whether an error arrived since the trap was set.
    bool failed();

private:
    Display* display_;
    unsigned long first_serial_;
};

// The system's text for an errno value.
std::string errno_text(int error);

}  // namespace fen
