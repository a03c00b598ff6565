#include "app/shell/command_bridge.hpp"

#include <memory>
#include <string>

#include "app/json_input.hpp"
#include "app/shell/gtk_thread.hpp"
#include "base/start_trace.hpp"

namespace fen {
namespace {

// Commands at once at most; more wait for a free worker.
constexpr int kWorkers = 6;

constexpr const char* kBadRequest = "a request must be one JSON object with a string cmd";

// A result goes to the page as its JSON text, which the page parses (ui/src/lib/transport.ts):
// made into a JavaScript value here instead, a list of 200 rows (55 KB) took 12 ms more to reach
// the page than as text, which the page parses in under a millisecond.
void answer(WebKitScriptMessageReply* reply, JSCContext* context, const Result<ojson>& result) {
    if (result) {
        JSCValue* value = jsc_value_new_string(context, result->dump().c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
    } else {
        webkit_script_message_reply_return_error_message(reply, result.error().text.c_str());
    }
}

}  // namespace

CommandBridge::CommandBridge(WebKitUserContentManager* content) : content_(content) {
    pool_ = g_thread_pool_new(run_task, this, kWorkers, FALSE, nullptr);
    g_signal_connect(content_, "script-message-with-reply-received::ipc", G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, "ipc", nullptr);
}

CommandBridge::~CommandBridge() {
    webkit_user_content_manager_unregister_script_message_handler(content_, "ipc");
    g_signal_handlers_disconnect_by_data(content_, this);
    // Commands in flight keep running: the process ends without waiting for them.
}

void CommandBridge::attach(Dispatcher& dispatcher) {
    dispatcher_ = &dispatcher;
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& w : waiting) dispatch(w.reply, w.context, std::move(w.cmd), std::move(w.args));
}

void CommandBridge::run(std::function<void()> work) {
    g_thread_pool_push(pool_, new std::function<void()>(std::move(work)), nullptr);
}

void CommandBridge::run_task(gpointer task, gpointer) {
    std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(task));
    (*work)();
}

gboolean CommandBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                   gpointer data) {
    auto* self = static_cast<CommandBridge*>(data);
    JSCContext* context = jsc_value_get_context(message);
    char* text = jsc_value_to_json(message, 0);
    auto parsed = text ? read_request_json(text) : fail(kBadRequest);
    g_free(text);
    if (!parsed) {
        webkit_script_message_reply_return_error_message(reply,
                                                         parsed.error().text == kRequestTooDeep ? kRequestTooDeep : kBadRequest);
        return TRUE;
    }
    nlohmann::json& request = *parsed;
    if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
        webkit_script_message_reply_return_error_message(reply, kBadRequest);
        return TRUE;
    }
    std::string cmd = request["cmd"].get<std::string>();
    // Moved, never copied: the request is the page's to make as large as it likes.
    nlohmann::json args = request.contains("args") ? std::move(request["args"]) : nlohmann::json::object();

    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    if (!self->dispatcher_) {
        self->waiting_.push_back({reply, context, std::move(cmd), std::move(args)});
        return TRUE;
    }
    self->dispatch(reply, context, std::move(cmd), std::move(args));
    return TRUE;
}

// Takes the references to `reply` and `context`.
void CommandBridge::dispatch(WebKitScriptMessageReply* reply, JSCContext* context, std::string cmd,
                             nlohmann::json args) {
    Dispatcher& dispatcher = *dispatcher_;
    run([&dispatcher, reply, context, cmd = std::move(cmd), args = std::move(args)]() {
        auto result = std::make_shared<Result<ojson>>(dispatcher.call(cmd, args));
        post_to_gtk([reply, context, result, cmd]() {
            answer(reply, context, *result);
            start_trace_once("answered " + cmd);
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    });
}

}  // namespace fen
