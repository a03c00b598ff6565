#pragma once
#include <gio/gio.h>

#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace fen::cli {

// One answer of the running program.
struct Reply {
    enum class Kind { Done, Failed, NotRunning };
    Kind kind = Kind::NotRunning;
    // Done: the result's JSON text exactly as the program sent it.
    std::string result;
    // Failed: the text the windows would show. NotRunning: what the bus said, for the curious.
    std::string error;

    bool done() const { return kind == Kind::Done; }
    nlohmann::json value() const { return nlohmann::json::parse(result, nullptr, false); }
};

// The session bus connection to the running instance (app/remote_protocol.hpp).
class Remote {
public:
    Remote() = default;
    ~Remote();
    Remote(const Remote&) = delete;
    Remote& operator=(const Remote&) = delete;

    // Connects to the session bus; false with `error` set when there is none.
    bool connect(std::string& error);
    // Runs one command in the running instance. NotRunning means the command never ran:
    // no instance owns the name, or it has not yet put up its command line.
    Reply run(std::string_view command, const nlohmann::json& args);
    // Asks the running instance to run one of its application actions ("quick", "show"), as a
    // later launch of the desktop program would; false when no instance answers.
    // Passes on the launcher's activation token and startup id, so the window may take the focus.
    bool activate_action(const char* action);
    // Waits until no program holds the single-instance name; false after `limit`.
    bool wait_until_gone(std::chrono::milliseconds limit);
    // Starts `program --hidden` on its own and waits until its command line answers this
    // command; the reply is that answer. NotRunning when it never came up.
    Reply start_and_run(const std::string& program, std::string_view command, const nlohmann::json& args);

private:
    GDBusConnection* bus_ = nullptr;
};

}  // namespace fen::cli
