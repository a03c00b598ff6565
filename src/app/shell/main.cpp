// fennimar: the desktop program. A GTK frame with two WebKit windows over the same App and
// command dispatcher as the headless bridge, with the X11 clipboard, a global shortcut, the
// tray icon and one running instance per session. Built as a module that the `fennimar`
// executable loads when it is given no command (src/app/cli/main.cpp).
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/app.hpp"
#include "app/dispatch.hpp"
#include "app/remote_commands.hpp"
#include "app/shell/command_service.hpp"
#include "app/shell/gtk_shell.hpp"
#include "app/shell/gtk_thread.hpp"
#include "app/shell/test_probe.hpp"
#include "app/startup.hpp"
#include "base/clock.hpp"
#include "platform/linux/linux_platform.hpp"

using namespace fen;

namespace {

constexpr const char* kApplicationId = "com.fennimar.app";

bool has_argument(int argc, char** argv, const char* wanted) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], wanted) == 0) return true;
    }
    return false;
}

// Both views in one web process unless the benchmark asks to measure them apart.
WebProcesses web_processes() {
    const char* value = std::getenv("FENNIMAR_SEPARATE_WEB_PROCESSES");
    return value && std::strcmp(value, "1") == 0 ? WebProcesses::Separate : WebProcesses::Shared;
}

}  // namespace

extern "C" int fennimar_desktop_main(int argc, char** argv) {
    const double started = wall_ms();
    const bool hidden_argument = has_argument(argc, argv, "--hidden");
    g_set_prgname("fennimar");
    g_set_application_name("Fennimar");
    // The web views draw without a GPU (and render under Xvfb).
    if (!std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER")) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = std::getenv("DISPLAY");
        fail_start(std::string("cannot open display ") + (display ? display : "(DISPLAY is not set)"));
    }
    mark_gtk_thread();

    // 1. One instance per session: a second launch asks the first to show its main window and
    //    ends (its arguments are ignored).
    GApplication* instance = g_application_new(kApplicationId, G_APPLICATION_DEFAULT_FLAGS);
    GError* error = nullptr;
    Sandbox sandbox = Sandbox::IfSupported;
    if (!g_application_register(instance, nullptr, &error)) {
        sandbox = Sandbox::Off;
        std::fprintf(stderr, "Fennimar: single-instance is off (%s)\n", error ? error->message : "no session bus");
        g_clear_error(&error);
    } else if (g_application_get_is_remote(instance)) {
        g_application_activate(instance);
        g_object_unref(instance);
        // This launch shows no window of its own: end the launcher's busy cursor now.
        gdk_notify_startup_complete();
        return 0;
    } else if (!g_application_get_dbus_connection(instance)) {
        sandbox = Sandbox::Off;
        std::fprintf(stderr, "Fennimar: no session bus, so single-instance is off\n");
    }

    // 2, 3. The store and the settings.
    auto opened = open_store_and_settings();
    if (!opened) fail_start(opened.error().text);
    const bool start_hidden = hidden_argument || opened->settings.startHidden;
    const std::string shortcut = opened->settings.shortcut;

    // 4. App, on the real X11 platform (opened after GTK, so our X error handler comes last).
    auto platform = LinuxPlatform::open();
    if (!platform) fail_start(platform.error().text);
    static GtkShell shell;
    static Clock clock;
    static App app(std::move(opened->store), std::move(opened->settings), clock, shell, shell, (*platform)->platform());
    static Dispatcher dispatcher(app);
    shell.attach(app, dispatcher);
    ShellTrace& trace = shell.trace();
    trace.started_ms = started;

    // 5. Both windows, hidden, "main" first.
    if (auto built = shell.build_windows(web_processes(), sandbox); !built) fail_start(built.error().text);
    trace.windows_built_ms = wall_ms();
    if (!start_test_probe(shell)) fail_start("the test probe's socket could not be opened");

    // 6. The global shortcut; a refusal leaves the program without one.
    if (auto grabbed = shell.register_shortcut(shortcut); !grabbed) {
        std::fprintf(stderr, "%s\n", grabbed.error().text.c_str());
    }
    trace.shortcut_ms = wall_ms();

    // 7. The tray icon with its menu.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    if (auto tray = shell.create_tray([loop]() { g_main_loop_quit(loop); }); !tray) fail_start(tray.error().text);

    // Later launches show the main window.
    g_signal_connect(instance, "activate", G_CALLBACK(+[](GApplication*, gpointer) { shell.show_main_window(); }),
                     nullptr);

    // 8. The main window, unless started hidden.
    if (!start_hidden) {
        shell.show_main_window();
    } else {
        // No window maps to end the launcher's busy cursor, so say start-up is complete.
        gdk_notify_startup_complete();
    }

    // 9. The clipboard watcher, then retention.
    start_background_threads(app);
    // `fennimar COMMAND` from now on.
    static RemoteCommands remote(app, dispatcher);
    serve_command_line(instance, remote);
    trace.ready_ms = wall_ms();

    g_main_loop_run(loop);
    // "Quit Fennimar": the watcher, retention and any command still use App, so the process
    // ends without running destructors under them.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}
