#pragma once
#include <gio/gio.h>

#include "app/remote_commands.hpp"
#include "base/error.hpp"

namespace fen {

// Serves the command line (app/remote_protocol.hpp) on the application's own bus
// connection. Each call runs on a worker thread, as the pages' calls do, so a long command
// leaves the windows responsive, and is answered from there.
class CommandService {
public:
    explicit CommandService(RemoteCommands& commands);
    ~CommandService();
    CommandService(const CommandService&) = delete;
    CommandService& operator=(const CommandService&) = delete;

    // Exports the object on the connection; the error is GIO's text.
    Status export_on(GDBusConnection* connection);

private:
    static void on_call(GDBusConnection*, const char* sender, const char* path, const char* interface,
                        const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                        gpointer self);
    static void run_call(gpointer call, gpointer self);

    RemoteCommands& commands_;
    GThreadPool* pool_;
    GDBusConnection* connection_ = nullptr;
    guint registration_ = 0;
};

// The running instance's side of `fennimar COMMAND`: exports the service on the connection of
// the registered application. Without a connection (no session bus) there is nothing to
// serve; a failure to export is one line on standard error and the program runs on.
void serve_command_line(GApplication* application, RemoteCommands& commands);

}  // namespace fen
