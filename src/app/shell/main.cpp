// fennimar: the desktop program. A GTK frame with two WebKit windows over the same App and
// command dispatcher as the headless bridge, with the X11 or Wayland clipboard, a global
// shortcut, the tray icon and one running instance per session. Built as a module that the
// `fennimar` executable loads when it is given no command (src/app/cli/main.cpp).
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "app/dispatch.hpp"
#include "app/remote_commands.hpp"
#include "app/shell/command_service.hpp"
#include "app/shell/gnome_desktop.hpp"
#include "app/shell/gtk_shell.hpp"
#include "app/shell/gtk_thread.hpp"
#include "app/shell/lost_connections.hpp"
#include "app/shell/quit_signals.hpp"
#include "app/shell/single_instance.hpp"
#include "app/shell/test_probe.hpp"
#include "app/shell/web_windows.hpp"
#include "app/shutdown.hpp"
#include "app/startup.hpp"
#include "base/clock.hpp"
#include "base/free_memory.hpp"
#include "base/own_environment.hpp"
#include "base/start_trace.hpp"
#include "platform/kde/fake_input_keyboard.hpp"
#include "platform/linux/linux_platform.hpp"
#include "platform/linux/autostart.hpp"
#include "platform/wayland/wayland_platform.hpp"
#include "store/vault_state.hpp"

using namespace fen;

namespace {

constexpr const char* kApplicationId = "com.fennimar.app";
// How long after start GNOME Shell's extension has to answer before a first start explains it.
constexpr guint kExtensionAnswerSeconds = 8;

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

bool is_set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// What the running instance is asked to do by a later launch.
enum class Request { Activate, Show, Quick };

void add_action(GApplication* application, const char* name, void (*run)()) {
    GSimpleAction* action = g_simple_action_new(name, nullptr);
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer run) {
                         reinterpret_cast<void (*)()>(run)();
                     }),
                     reinterpret_cast<gpointer>(run));
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
    g_object_unref(action);
}

// The desktop services: in a Wayland session the Wayland platform where the compositor lets
// programs watch the clipboard, else X11 (through Xwayland when the compositor does not). Chooses
// GDK's backend to match, so call it before GTK starts.
struct Desktop {
    std::unique_ptr<WaylandPlatform> wayland;
    std::unique_ptr<LinuxPlatform> x11;
    // Whether KWin tells which window is in front (its window list, granted with fake input).
    bool kwin_windows = false;
    // GNOME's Wayland session: its shell extension does what Xwayland cannot.
    std::unique_ptr<GnomeDesktop> gnome;
};

bool desktop_says(const char* name) {
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    if (!value) return false;
    // A colon-separated list, as "ubuntu:GNOME".
    std::string list = std::string(":") + value + ":";
    return list.find(std::string(":") + name + ":") != std::string::npos;
}

Desktop choose_session() {
    Desktop desktop;
    const bool wayland = is_set("WAYLAND_DISPLAY");
    const bool x11 = is_set("DISPLAY");
    if (!wayland && !x11) fail_start("no display to run on: neither WAYLAND_DISPLAY nor DISPLAY is set");
    if (wayland) {
        // KWin offers no virtual keyboard but its own fake input.
        auto opened = WaylandPlatform::open([&desktop](WaylandConnection& connection) -> Result<std::unique_ptr<Input>> {
            auto keyboard = FakeInputKeyboard::open(connection);
            if (!keyboard) return tl::unexpected(keyboard.error());
            desktop.kwin_windows = (*keyboard)->knows_windows();
            return std::unique_ptr<Input>(std::move(*keyboard));
        });
        if (opened) {
            desktop.wayland = std::move(*opened);
            gdk_set_allowed_backends("wayland");
            return desktop;
        }
        if (!x11) fail_start(opened.error().text);
        std::fprintf(stderr,
                     "Fennimar: %s, so it runs through Xwayland: copies are recorded, the shortcut works and "
                     "pastes arrive only while an X11 window has the focus%s\n",
                     opened.error().text.c_str(),
                     desktop_says("GNOME") ? " (everywhere while Fennimar's GNOME Shell extension runs)" : "");
    }
    gdk_set_allowed_backends("x11");
    return desktop;
}


// The desktop by name, for what the windows say quick paste does there.
std::string_view desktop_name(const Desktop& desktop) {
    if (desktop.wayland) {
        // KWin's own output and desktop globals tell it apart (wlroots offers some org_kde_kwin_*
        // ones too, but not these); sway says where its socket is.
        const bool kwin = desktop.wayland->offers("kde_output_device_v2") ||
                          desktop.wayland->offers("org_kde_plasma_virtual_desktop_management");
        if (kwin) return "kde";
        if (is_set("SWAYSOCK")) return "sway";
        return desktop_says("KDE") ? "kde" : "wayland";
    }
    // X11 on GNOME's Wayland session: Xwayland, whose keys reach no Wayland window.
    if (is_set("WAYLAND_DISPLAY") && desktop_says("GNOME")) return "gnome";
    return "x11";
}

// What GTK and the web engine read from the environment; the web processes inherit it. A value
// set by the user wins, and the programs started for the user get none of these.
void set_toolkit_environment() {
    // The web views draw without a GPU (and render under Xvfb).
    set_own_environment("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    // Pages drawn without GPU buffers need no render device, yet WebKit looks for one through
    // EGL as it starts a web process: the GL driver loaded and set up on the GTK thread, 150 to
    // 300 ms before the page can load. Naming none skips that.
    const char* gpu_buffers_off = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    if (std::strcmp(gpu_buffers_off, "0") != 0) set_own_environment("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null");
    // On an X display no GTK program has looked at yet, GTK loads the GL driver to choose its
    // windows' visuals and keeps it: Mesa with its LLVM, 20 MiB in this process. Nothing here
    // draws with GTK's GL (the pages come from the web process in shared memory), and the
    // windows look the same without it.
    set_own_environment("GDK_GL", "disable");
    // The pages' script engine collects garbage once 32 MB were allocated since the last
    // collection: sized for web pages that come and go. Ours live for weeks, and every search,
    // list refresh and showing leaves garbage, so they would sit 30 to 40 MB above what they
    // use. A 4 MB step keeps them near it, for collections of a millisecond or two at this heap
    // size.
    set_own_environment("JSC_largeHeapSize", "4194304");
}

}  // namespace

extern "C" int fennimar_desktop_main(int argc, char** argv) {
    const double started = wall_ms();
    const Request request = has_argument(argc, argv, "--quick")  ? Request::Quick
                            : has_argument(argc, argv, "--show") ? Request::Show
                                                                 : Request::Activate;
    const bool hidden_argument = has_argument(argc, argv, "--hidden") || request == Request::Quick;
    g_set_prgname("fennimar");
    g_set_application_name("Fennimar");
    // First of all, while this is the only thread: setenv beside another thread's getenv can
    // crash that thread (seen in a font library's start-up thread), and the heaps are chosen
    // when threads first allocate.
    set_toolkit_environment();
    // The launcher's leave for the first window to take the focus; the programs Fennimar starts
    // later (a browser for a link) must not find it, as it is spent.
    std::string launch_token;
    if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN"); token && *token) launch_token = token;
    unsetenv("XDG_ACTIVATION_TOKEN");
    share_one_heap();
    static GtkShell shell;

    // 1. One instance per session: a later launch hands its request to the running instance and
    //    ends. Asked before GTK starts, so that "fennimar --quick" on a key is quick.
    GApplication* instance = new_single_instance(kApplicationId, launch_token, +[](std::string token) {
        shell.take_activation_token(std::move(token));
    });
    add_action(instance, "quick", +[]() { shell.toggle_quick_when_loaded(); });
    add_action(instance, "show", +[]() { shell.show_main_window(); });
    // "fennimar quit", the window's Quit and the tray's end the program alike.
    static GMainLoop* loop = nullptr;
    add_action(instance, "quit", +[]() {
        if (loop) g_main_loop_quit(loop);
    });
    GError* error = nullptr;
    Sandbox sandbox = Sandbox::IfSupported;
    if (!g_application_register(instance, nullptr, &error)) {
        sandbox = Sandbox::Off;
        std::fprintf(stderr, "Fennimar: single-instance is off (%s)\n", error ? error->message : "no session bus");
        g_clear_error(&error);
    } else if (g_application_get_is_remote(instance)) {
        if (request == Request::Quick) {
            g_action_group_activate_action(G_ACTION_GROUP(instance), "quick", nullptr);
        } else if (request == Request::Show) {
            g_action_group_activate_action(G_ACTION_GROUP(instance), "show", nullptr);
        } else {
            g_application_activate(instance);
        }
        if (GDBusConnection* bus = g_application_get_dbus_connection(instance)) {
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        }
        // This launch shows no window of its own: end the launcher's busy cursor.
        if (is_set("DESKTOP_STARTUP_ID") && gtk_init_check(nullptr, nullptr)) gdk_notify_startup_complete();
        g_object_unref(instance);
        return 0;
    } else if (!g_application_get_dbus_connection(instance)) {
        sandbox = Sandbox::Off;
        std::fprintf(stderr, "Fennimar: no session bus, so single-instance is off\n");
    }
    keep_running_without_bus(instance);
    start_trace("single instance");
    if (sandbox == Sandbox::IfSupported) check_sandbox_early();

    // The session decides the desktop services and GDK's backend.
    Desktop desktop = choose_session();
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* name = desktop.wayland ? "WAYLAND_DISPLAY" : "DISPLAY";
        const char* display = std::getenv(name);
        fail_start(std::string("cannot open display ") + (display ? display : "(not set)"));
    }
    mark_gtk_thread();
    start_trace("gtk_init");
    shell.start_main_page(sandbox);

    // 2, 3. The store and the settings; a store made now is the user's first start.
    std::error_code no_store;
    const bool first_start = !std::filesystem::exists(resolve_data_dir() / "fennimar.db", no_store);
    auto opened = open_store_and_settings();
    if (!opened) fail_start(opened.error().text);
    const bool start_hidden = hidden_argument || opened->settings.startHidden;
    const std::string shortcut = opened->settings.shortcut;

    // 4. App, on the session's platform (X11's opened after GTK, so our X error handler comes last).
    Platform platform = [&desktop, instance]() {
        if (desktop.wayland) {
            Platform p = desktop.wayland->platform();
            p.session = "wayland";
            p.desktop = desktop_name(desktop);
            p.can_paste = desktop.wayland->can_type();
            p.knows_window_in_front =
                desktop.wayland->can_type() && (desktop.wayland->windows() != nullptr || desktop.kwin_windows);
            p.runs_autostart = session_runs_autostart();
            return p;
        }
        auto x11 = LinuxPlatform::open();
        if (!x11) fail_start(x11.error().text);
        desktop.x11 = std::move(*x11);
        Platform p = desktop.x11->platform();
        p.session = "x11";
        p.desktop = desktop_name(desktop);
        // XTest's keys reach X11 windows only, not GNOME's Wayland ones.
        p.can_paste = p.desktop != "gnome";
        p.knows_window_in_front = true;
        p.runs_autostart = session_runs_autostart();
        // GNOME's Wayland session: the shell's extension, while it runs, binds the key, types and
        // names each copy's program (can_paste says what holds without it).
        if (p.desktop == "gnome") {
            desktop.gnome = open_gnome_desktop(g_application_get_dbus_connection(instance), p, shell);
            if (desktop.gnome) {
                shell.attach_gnome(*desktop.gnome);
                Platform gnome{*desktop.gnome->clipboard, *desktop.gnome->input, p.opener, p.folders, p.session};
                gnome.desktop = p.desktop;
                gnome.can_paste = p.can_paste;
                gnome.knows_window_in_front = p.knows_window_in_front;
                gnome.runs_autostart = p.runs_autostart;
                return gnome;
            }
        }
        return p;
    }();
    static Clock clock;
    static App app(std::move(opened->store), std::move(opened->settings), clock, shell, shell, platform);
    static Dispatcher dispatcher(app);
    end_when_display_goes(app);
    shell.attach(app, dispatcher);
    ShellTrace& trace = shell.trace();
    trace.started_ms = started;

    // 5. The rest of the windows, hidden.
    if (auto built = shell.build_windows(web_processes(), desktop.wayland.get()); !built) {
        fail_start(built.error().text);
    }
    trace.windows_built_ms = wall_ms();
    if (!start_test_probe(shell)) fail_start("the test probe's socket could not be opened");
    // A start that shows the main window leaves the quick window's page, the tray and the
    // background threads until that window's first frame is on the screen: they would compete
    // with it for the web process, the GTK thread and the store. A start in the tray does all
    // at once, as the quick window may be asked for at any moment.
    const bool shows_main = !start_hidden || request == Request::Show;
    const auto after_first_frame = [shows_main](std::function<void()> work) {
        if (shows_main) {
            shell.after_main_shown(std::move(work));
        } else {
            work();
        }
    };
    after_first_frame([]() { shell.load_quick(); });

    // 6. The global shortcut; a refusal leaves the program without one.
    if (auto grabbed = shell.register_shortcut(shortcut); !grabbed) {
        std::fprintf(stderr, "%s\n", grabbed.error().text.c_str());
    }
    trace.shortcut_ms = wall_ms();
    start_trace("shortcut");

    // 7. The tray icon with its menu.
    loop = g_main_loop_new(nullptr, FALSE);
    quit_on_signals(loop);
    after_first_frame([]() {
        if (auto tray = shell.create_tray([]() { g_main_loop_quit(loop); }); !tray) fail_start(tray.error().text);
        start_trace("tray");
    });

    // Later plain launches show the main window.
    g_signal_connect(instance, "activate", G_CALLBACK(+[](GApplication*, gpointer) { shell.show_main_window(); }),
                     nullptr);

    // 8. The main window, unless started hidden; the quick window when that is what was asked.
    if (!launch_token.empty()) shell.take_activation_token(launch_token);
    if (request == Request::Quick) shell.toggle_quick_when_loaded();
    if (shows_main) {
        shell.show_main_window();
    } else {
        // No window maps to end the launcher's busy cursor, so say start-up is complete.
        gdk_notify_startup_complete();
    }

    // 9. The clipboard watcher, then retention.
    after_first_frame([]() { start_background_threads(app); });
    // `fennimar COMMAND` from now on.
    static RemoteCommands remote(app, dispatcher);
    serve_command_line(instance, remote);
    trace.ready_ms = wall_ms();
    start_trace("loop running");

    // A locked vault records nothing until it is unlocked; started in the tray (at login), no
    // lock screen says so, so a notification does.
    if (start_hidden && request != Request::Show &&
        with_store(app, [](Store& s) { return vault_state(s); }) == VaultState::Locked) {
        shell.notify("Fennimar is locked",
                     "Nothing you copy is saved until you unlock it. Open Fennimar and enter your passphrase.");
    }

    // GNOME's Wayland session: a first start says how to let Fennimar paste and take its shortcut
    // there, unless the shell's extension has answered by then.
    if (desktop.gnome && first_start) {
        g_timeout_add_seconds(kExtensionAnswerSeconds, [](gpointer gnome) -> gboolean {
            if (!static_cast<GnomeDesktop*>(gnome)->link->attached()) {
                shell.notify("Turn on Fennimar's GNOME Shell extension",
                             "Without it, Fennimar can't take its shortcut or paste while a Wayland window is in front. "
                             "Open Fennimar's settings to turn it on.");
            }
            return G_SOURCE_REMOVE;
        }, desktop.gnome.get());
    }

    g_main_loop_run(loop);
    // "Quit Fennimar", or a signal that ends the session. The program ends without destructors,
    // so the desktop's shortcut is let go here.
    shell.release_shortcut();
    end_program(app, 0);
}
