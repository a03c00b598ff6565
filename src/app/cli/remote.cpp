#include "app/cli/remote.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/remote_protocol.hpp"

extern char** environ;

namespace fen::cli {
namespace {

// Long enough for unlocking under a slow key derivation, short enough that a hung program
// does not hold a key binding's command for ever.
constexpr int kCallTimeoutMs = 5 * 60 * 1000;
// A hidden start opens the store and builds both windows before the command line answers.
constexpr auto kStartTimeout = std::chrono::seconds(60);
constexpr auto kStartPoll = std::chrono::milliseconds(25);

// Bus errors that mean the command did not run because no instance is there to run it (yet).
bool means_not_running(const char* name) {
    static constexpr std::string_view kNames[] = {
        "org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NameHasNoOwner",
        "org.freedesktop.DBus.Error.UnknownObject",  "org.freedesktop.DBus.Error.UnknownInterface",
        "org.freedesktop.DBus.Error.UnknownMethod",
    };
    if (!name) return false;
    for (auto known : kNames) {
        if (known == name) return true;
    }
    return false;
}

// Starts the program in a session of its own with nothing of ours open: a caller that reads
// our output to its end (`x=$(fennimar add …)`) must not wait for the program's.
pid_t spawn_hidden(const std::string& program) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    for (int fd = 0; fd <= 2; ++fd) {
        posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char hidden[] = "--hidden";
    std::string name = program;
    char* argv[] = {name.data(), hidden, nullptr};
    pid_t pid = 0;
    int failed = posix_spawn(&pid, program.c_str(), &files, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    return failed ? -1 : pid;
}

}  // namespace

Remote::~Remote() {
    if (bus_) g_object_unref(bus_);
}

bool Remote::connect(std::string& error) {
    GError* failure = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
    if (bus_) return true;
    error = failure ? failure->message : "no session bus";
    g_clear_error(&failure);
    return false;
}

Reply Remote::run(std::string_view command, const nlohmann::json& args) {
    Reply reply;
    std::string name(command);
    std::string text = args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    GError* failure = nullptr;
    GVariant* answer = g_dbus_connection_call_sync(
        bus_, kRemoteBusName, kRemoteObjectPath, kRemoteInterface, kRemoteMethod,
        g_variant_new("(ss)", name.c_str(), text.c_str()), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        kCallTimeoutMs, nullptr, &failure);
    if (answer) {
        const char* result = nullptr;
        g_variant_get(answer, "(&s)", &result);
        reply.kind = Reply::Kind::Done;
        reply.result = result;
        g_variant_unref(answer);
        return reply;
    }
    char* remote_name = g_dbus_error_get_remote_error(failure);
    reply.kind = means_not_running(remote_name) ? Reply::Kind::NotRunning : Reply::Kind::Failed;
    g_dbus_error_strip_remote_error(failure);
    reply.error = failure->message;
    g_free(remote_name);
    g_error_free(failure);
    return reply;
}

bool Remote::activate_action(const char* action) {
    GVariantBuilder parameters;
    g_variant_builder_init(&parameters, G_VARIANT_TYPE("av"));
    GVariantBuilder platform_data;
    g_variant_builder_init(&platform_data, G_VARIANT_TYPE("a{sv}"));
    // The launcher's leave to take the focus (a key binding's or a dock's), passed on so the
    // window this asks for may come forward: Wayland's token and X11's startup id.
    for (const auto& [variable, key] : {std::pair{"XDG_ACTIVATION_TOKEN", "activation-token"},
                                        std::pair{"DESKTOP_STARTUP_ID", "desktop-startup-id"}}) {
        const char* value = g_getenv(variable);
        if (value && *value) g_variant_builder_add(&platform_data, "{sv}", key, g_variant_new_string(value));
    }
    GVariant* answer = g_dbus_connection_call_sync(
        bus_, kRemoteBusName, "/com/fennimar/app", "org.gtk.Actions", "Activate",
        g_variant_new("(sava{sv})", action, &parameters, &platform_data), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        kCallTimeoutMs, nullptr, nullptr);
    if (!answer) return false;
    g_variant_unref(answer);
    return true;
}

bool Remote::wait_until_gone(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        GVariant* owner = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner",
                                                      g_variant_new("(s)", kRemoteBusName), G_VARIANT_TYPE("(b)"),
                                                      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
        if (!owner) return false;
        gboolean has = TRUE;
        g_variant_get(owner, "(b)", &has);
        g_variant_unref(owner);
        if (!has) return true;
        g_usleep(50 * 1000);
    }
    return false;
}

Reply Remote::start_and_run(const std::string& program, std::string_view command, const nlohmann::json& args) {
    pid_t child = spawn_hidden(program);
    if (child < 0) return Reply{Reply::Kind::NotRunning, {}, "Fennimar couldn't be started"};
    bool child_running = true;
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        Reply reply = run(command, args);
        if (reply.kind != Reply::Kind::NotRunning) return reply;
        if (child_running) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                child_running = false;
                // Ending at once with success means another instance won the race to start:
                // keep asking. Anything else means it could not start at all.
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                    return Reply{Reply::Kind::NotRunning, {}, "Fennimar couldn't be started"};
                }
            }
        }
        std::this_thread::sleep_for(kStartPoll);
    }
    return Reply{Reply::Kind::NotRunning, {}, "Fennimar didn't start in time"};
}

}  // namespace fen::cli
