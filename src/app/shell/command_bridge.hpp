#pragma once
#include <functional>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "app/dispatch.hpp"

namespace fen {

// The pages' commands: the script message handler "ipc", registered with a reply. Each call
// ({cmd, args}) is decoded on the GTK thread, run on a worker thread (so that a long command,
// a vault_enable over a large history say, leaves the windows responsive) and answered back on
// the GTK thread with the result's JSON or the error text. The main page starts loading before
// the store is open: calls that come before `attach` wait for it.
class CommandBridge {
public:
    explicit CommandBridge(WebKitUserContentManager* content);
    ~CommandBridge();
    CommandBridge(const CommandBridge&) = delete;
    CommandBridge& operator=(const CommandBridge&) = delete;

    // The commands' dispatcher, once App exists; on the GTK thread.
    void attach(Dispatcher& dispatcher);

    // Runs other work on the same worker threads (building the tray menu, tray actions).
    void run(std::function<void()> work);

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer self);
    static void run_task(gpointer task, gpointer self);
    void dispatch(WebKitScriptMessageReply* reply, JSCContext* context, std::string cmd, nlohmann::json args);

    struct Waiting {
        WebKitScriptMessageReply* reply;
        JSCContext* context;
        std::string cmd;
        nlohmann::json args;
    };

    Dispatcher* dispatcher_ = nullptr;
    std::vector<Waiting> waiting_;
    WebKitUserContentManager* content_;
    GThreadPool* pool_;
};

}  // namespace fen
