/*
 * Takes a command and its JSON arguments over D-Bus, runs it on a small thread pool and replies
 * from the worker. on_call only copies the texts into a heap-allocated Call and queues it;
 * run_call owns that Call, parses the arguments, asks RemoteCommands and sends back either JSON
 * text or a D-Bus error. Calls arrive once export_on has succeeded, and serve_command_line does
 * that for the running application.
 */
#include "app/shell/command_service.hpp"

#include <cstdio>
#include <memory>
#include <string>

#include "app/json_input.hpp"
#include "app/remote_protocol.hpp"

namespace fen {
namespace {

// Calls at once at most; more wait for a free worker.
constexpr int kWorkers = 4;

constexpr const char* kBadArguments = "the arguments must be one JSON object";

// One queued call. The texts are copies, because on_call's pointers only borrow from the message.
// The invocation is a reference that the reply functions consume, so each Call must be answered
// exactly once.
struct Call {
    std::string command;
    std::string args;
    GDBusMethodInvocation* invocation;
};

// D-Bus texts must be valid UTF-8; a database's or file system's message may not be.
std::string valid(const std::string& text) {
    char* fixed = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    std::string out(fixed);
    g_free(fixed);
    return out;
}

}  // namespace

// Only a reference is kept, so commands must outlive the service and its workers.
CommandService::CommandService(RemoteCommands& commands) : commands_(commands) {
    pool_ = g_thread_pool_new(run_call, this, kWorkers, FALSE, nullptr);
}

CommandService::~CommandService() {
    // Unregistering needs the connection, so it precedes the unref. A registration of 0 means the
    // export did not succeed.
    if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
    if (connection_) g_object_unref(connection_);
    // Calls in flight keep running: the process ends without waiting for them.
}

Status CommandService::export_on(GDBusConnection* connection) {
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kRemoteIntrospection, &error);
    if (!node) {
        std::string text = error->message;
        g_error_free(error);
        return fail(text);
    }
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection, kRemoteObjectPath, node->interfaces[0], &vtable,
                                                      this, nullptr, &error);
    // The registration holds its own reference to the interface description, so the node can go
    // whether or not registering worked.
    g_dbus_node_info_unref(node);
    if (!registration_) {
        std::string text = error->message;
        g_error_free(error);
        return fail(text);
    }
    // Set only on success: after a failure both members are still empty and the destructor has
    // nothing to undo.
    connection_ = G_DBUS_CONNECTION(g_object_ref(connection));
    return {};
}

void CommandService::on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<CommandService*>(data);
    // The interface has one method, and GDBus has checked the signature against it.
    const char* command = nullptr;
    const char* args = nullptr;
    g_variant_get(parameters, "(&s&s)", &command, &args);
    g_thread_pool_push(self->pool_, new Call{command, args, invocation}, nullptr);
}

void CommandService::run_call(gpointer data, gpointer self_data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    auto* self = static_cast<CommandService*>(self_data);
    auto args = read_request_json(call->args);
    // Text that cannot be read gets the general message, while the too-deep error keeps its own.
    // In both cases the command is not called.
    if (!args && args.error().text != kRequestTooDeep) args = fail(kBadArguments);
    Result<ojson> result = args ? self->commands_.call(call->command, *args) : tl::unexpected(args.error());
    if (result) {
        // Bytes that are not valid UTF-8 become replacement characters. The default handler would
        // throw instead, and an exception leaving a worker thread ends the process.
        std::string text = result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        g_dbus_method_invocation_return_value(call->invocation, g_variant_new("(s)", text.c_str()));
    } else {
        g_dbus_method_invocation_return_dbus_error(call->invocation, kRemoteFailed,
                                                   valid(result.error().text).c_str());
    }
}

void serve_command_line(GApplication* application, RemoteCommands& commands) {
    GDBusConnection* connection = application ? g_application_get_dbus_connection(application) : nullptr;
    if (!connection) return;
    // Created on the first call that has a connection, so without a bus no pool is made. It lives
    // until the process exits and keeps the commands of that first call.
    static CommandService service(commands);
    if (auto exported = service.export_on(connection); !exported) {
        std::fprintf(stderr, "Fennimar: the command line cannot reach this instance (%s)\n",
                     exported.error().text.c_str());
    }
}

}  // namespace fen
