#pragma once
#include <gio/gio.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/error.hpp"
#include "platform/gnome/copy_sources.hpp"
#include "platform/input.hpp"

namespace fen {

// The window a paste goes to, as GNOME Shell sees it.
struct TargetWindow {
    std::string wm_class;
    std::string app_id;
    bool wayland = false;
};

// The program's end of the link with its GNOME Shell extension (data/gnome-shell-extension), over
// the session bus: the program serves com.fennimar.app.GnomeShell and calls the extension's
// com.fennimar.app.ShellExtension. Either side may come first: the extension calls Attach when it
// starts or sees the program appear, and the program asks for the extension when the shell is
// there. Calls are taken only from the owner of org.gnome.Shell, and made only to it.
class GnomeShellLink {
public:
    // Called in the main context that was the thread's default when the link was opened.
    struct Handlers {
        std::function<void()> attached;
        std::function<void()> detached;
        std::function<void(uint32_t time)> shortcut;
        std::function<void(const std::string& id)> menu;
    };

    // Exports the interface on `bus`, the connection that owns com.fennimar.app.
    static Result<std::unique_ptr<GnomeShellLink>> open(GDBusConnection* bus, CopySources& sources, Handlers handlers);
    ~GnomeShellLink();
    GnomeShellLink(const GnomeShellLink&) = delete;
    GnomeShellLink& operator=(const GnomeShellLink&) = delete;

    // Whether the extension is running and has answered.
    bool attached() const { return attached_; }
    // Binds the shortcut in the shell (GTK's accelerator syntax; empty unbinds). Waits for the
    // answer; fails where the shell refused it or the extension is not there.
    Status bind_shortcut(const std::string& accelerator);
    // Hands the top bar icon its look, tooltip and menu (JSON); returns at once.
    void set_indicator(const std::string& look, const std::string& tooltip, const std::string& menu_json);
    // The window a paste goes to; waits for the answer. Not on the link's own main context.
    Result<TargetWindow> target_window();
    // Types the keys into the target window, once it has the focus; waits for the answer.
    Status paste(PasteKeys keys);

private:
    GnomeShellLink(GDBusConnection* bus, CopySources& sources, Handlers handlers);
    static void on_method_call(GDBusConnection*, const char* sender, const char* path, const char* interface,
                               const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                               gpointer self);
    // The unique name of org.gnome.Shell's owner, or empty.
    std::string shell_owner();
    void set_attached(bool attached);
    // A call to the extension, waiting up to `timeout_ms`.
    Result<GVariant*> call(const char* method, GVariant* parameters, const char* reply_type, int timeout_ms);
    void probe();

    GDBusConnection* bus_;
    CopySources& sources_;
    Handlers handlers_;
    GMainContext* context_;
    guint registration_ = 0;
    guint watch_ = 0;
    std::mutex mutex_;
    std::string shell_owner_;
    std::atomic<bool> attached_{false};
};

}  // namespace fen
