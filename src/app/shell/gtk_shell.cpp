#include "app/shell/gtk_shell.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "app/shell/accelerator.hpp"
#include "app/shell/child_stderr.hpp"
#include "app/shell/command_bridge.hpp"
#include "app/shell/gnome_desktop.hpp"
#include "app/shell/gnome_keybinding.hpp"
#include "app/shell/gtk_thread.hpp"
#include "app/shell/launch_at_login.hpp"
#include "app/shell/save_chooser.hpp"
#include "app/shell/start_trace_views.hpp"
#include "app/shell/web_process_memory.hpp"
#include "app/tray.hpp"
#include "base/free_memory.hpp"
#include "base/start_trace.hpp"
#include "base/trace.hpp"
#include "platform/kde/qt_key.hpp"

namespace fen {
namespace {

// How long after a focus-out the quick window checks whether it really lost the focus.
constexpr guint kFocusSettleMs = 120;
// The longest the work left until the main window's first draw on the screen waits for it, once
// the window is shown and at all (a page that never loads must not leave the program without
// its tray and its watcher).
constexpr guint kAfterShownLimitMs = 500;
constexpr guint kAfterStartLimitMs = 10000;
// How often the web process's memory is looked at while both windows rest out of sight.
constexpr guint kRenewalCheckMs = 10000;

int64_t monotonic_ms() {
    return g_get_monotonic_time() / 1000;
}

std::string event_script(std::string_view name) {
    // Event names are our own constants; quoted as JSON all the same.
    return "window.__fennimarEvent && window.__fennimarEvent(" + nlohmann::json(std::string(name)).dump() + ", null)";
}

}  // namespace

double wall_ms() {
    return static_cast<double>(g_get_real_time()) / 1000.0;
}

GtkShell::GtkShell() = default;
GtkShell::~GtkShell() = default;

void GtkShell::start_main_page(Sandbox sandbox) {
    web_ = create_web_setup(sandbox);
    trace_web_setup(web_);
    // The handler exists before the pages load, so their first commands find it.
    bridge_ = std::make_unique<CommandBridge>(web_.content);
    // The page's load starts the web process.
    with_filtered_child_stderr([this] { main_ = build_main_window(web_); });
}

void GtkShell::attach(App& app, Dispatcher& dispatcher) {
    app_ = &app;
    dispatcher_ = &dispatcher;
    if (bridge_) bridge_->attach(dispatcher);
}

Status GtkShell::build_windows(WebProcesses processes, WaylandPlatform* wayland) {
    auto session = open_window_session(wayland);
    if (!session) return tl::unexpected(session.error());
    session_ = std::move(*session);
    if (!pending_token_.empty()) session_->take_activation_token(std::exchange(pending_token_, {}));
    quick_ = build_quick_window(web_, main_, processes);
    if (!main_.window || !quick_.window) return fail("the windows could not be built");
    trace_windows(main_, quick_);
    session_->prepare_quick(quick_.window);
    quick_first_ = std::make_unique<FirstFrame>(quick_.window, quick_.view);
    main_first_ = std::make_unique<FirstFrame>(main_.window, main_.view, FirstFrame::WaitFor::FirstView);
    g_signal_connect(quick_.window, "focus-out-event", G_CALLBACK(on_quick_focus_out), this);
    g_signal_connect(quick_.window, "map-event", G_CALLBACK(on_quick_mapped), this);
    connect_views();
    processes_ = processes;
    start_renewal_checks();
    watch_assistive_listeners();
    if (session_->grabs_shortcuts()) {
        shortcut_ = std::make_unique<GlobalShortcut>([this](uint32_t time) {
            trace_.key_press_ms = wall_ms();
            toggle_quick_now(time);
        });
    } else if (auto kde = KGlobalAccelShortcut::open([this]() {
                   trace_.key_press_ms = wall_ms();
                   toggle_quick_now(GDK_CURRENT_TIME);
               })) {
        kde_shortcut_ = std::move(*kde);
    }
    return {};
}

void GtkShell::connect_views() {
    // After the first frame's own draw handler, so that a warm-up draw is never counted.
    g_signal_connect_after(quick_.view, "draw", G_CALLBACK(on_quick_drawn), this);
    for (WebKitWebView* view : {main_.view, quick_.view}) {
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
        g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_ended), this);
    }
}

Status GtkShell::create_tray(std::function<void()> quit) {
    quit_ = std::move(quit);
    TrayIcon::Handlers handlers;
    handlers.activate = [this]() { show_main_now(); };
    handlers.activation_token = [this](std::string token) { take_activation_token(std::move(token)); };
    handlers.chosen = [this](const std::string& id) {
        bridge_->run([this, id]() {
            if (handle_menu(*app_, *dispatcher_, id) == MenuResult::Quit) post_to_gtk([this]() { quit_(); });
        });
    };
    auto tray = create_tray_icon(build_tray_menu(*app_), std::move(handlers));
    if (!tray) return tl::unexpected(tray.error());
    tray_ = std::move(*tray);
    tray_->set_look(tray_look(*app_));
    return {};
}

// --- Shell -------------------------------------------------------------------------------

void GtkShell::refresh_tray_menu() {
    if (!bridge_ || !app_) return;
    // The menu and the look read the store under its lock: never on the GTK thread.
    bridge_->run([this]() {
        auto menu = std::make_shared<std::vector<MenuEntry>>(build_tray_menu(*app_));
        const TrayLook look = tray_look(*app_);
        post_to_gtk([this, menu, look]() {
            send_indicator(*menu, look);
            if (!tray_) return;
            tray_->set_menu(*menu);
            tray_->set_look(look);
        });
    });
}

void GtkShell::show_main_window() {
    post_to_gtk([this]() { show_main_now(); });
}

void GtkShell::toggle_quick() {
    post_to_gtk([this]() { toggle_quick_now(GDK_CURRENT_TIME); });
}

void GtkShell::hide_quick() {
    // Waits, so that a paste's keystroke comes after the focus went back.
    call_on_gtk([this]() { hide_quick_now(true); });
}

Status GtkShell::register_shortcut(const std::string& text) {
    return call_on_gtk([this, &text]() -> Status {
        shortcut_text_ = text;
        return bind_shortcut_now(text);
    });
}

Status GtkShell::bind_shortcut_now(const std::string& text) {
    const auto refused = [&text](const std::string& why) {
        return fail("Couldn't use " + text + " as a shortcut (" + why + "). Another app may already use it.");
    };
    const auto bind = [this](BoundShortcut bound) {
        std::lock_guard lock(bound_mutex_);
        bound_ = std::move(bound);
    };
    bind({});
    extension_bound_ = false;
    if (gnome_ && gnome_->link->attached()) {
        auto accelerator = parse_accelerator(text);
        if (!accelerator) return refused(accelerator.error().text);
        if (auto bound = gnome_->link->bind_shortcut(gtk_accelerator_text(*accelerator)); !bound) {
            return refused(bound.error().text);
        }
        extension_bound_ = true;
        if (shortcut_) shortcut_->release();
        bind({text, "gnome-extension"});
        return {};
    }
    // GNOME's custom keybinding, where the user set one, follows the setting.
    if (gnome_ && has_gnome_keybinding()) {
        if (auto accelerator = parse_accelerator(text)) {
            (void)fen::set_gnome_keybinding(gtk_accelerator_text(*accelerator), login_program());
        }
    }
    if (kde_shortcut_) {
        auto accelerator = parse_accelerator(text);
        if (!accelerator) return refused(accelerator.error().text);
        auto key = qt_key(accelerator->keysym, accelerator->modifiers);
        if (!key) return refused("KDE has no name for its key");
        if (auto set = kde_shortcut_->set_keys(*key); !set) return refused(set.error().text);
        bind({text, "kglobalaccel"});
        return {};
    }
    // The desktop binds its own key to "fennimar --quick"; the setting is only kept.
    if (session_ && !session_->grabs_shortcuts()) return {};
    if (!shortcut_) return refused("the windows are not built");
    shortcut_->release();
    auto accelerator = parse_accelerator(text);
    Status grabbed = accelerator ? shortcut_->grab(*accelerator) : Status(tl::unexpected(accelerator.error()));
    if (!grabbed) return refused(grabbed.error().text);
    bind({text, "x11-grab"});
    return {};
}

void GtkShell::release_shortcut() {
    kde_shortcut_.reset();
}

BoundShortcut GtkShell::bound_shortcut() {
    std::lock_guard lock(bound_mutex_);
    return bound_;
}

void GtkShell::attach_gnome(GnomeDesktop& gnome) {
    gnome_ = &gnome;
}

void GtkShell::gnome_extension_attached(bool attached) {
    // Bound again either way: by the extension now, or grabbed on X11 again without it.
    if (!shortcut_text_.empty()) {
        if (auto bound = bind_shortcut_now(shortcut_text_); !bound) std::fprintf(stderr, "%s\n", bound.error().text.c_str());
    }
    if (attached) refresh_tray_menu();
    // The pages show what GNOME does now: Enter pastes or only copies, the settings' section.
    emit(kStateChanged);
}

void GtkShell::gnome_shortcut_pressed() {
    trace_.key_press_ms = wall_ms();
    toggle_quick_now(GDK_CURRENT_TIME);
}

void GtkShell::gnome_menu_chosen(const std::string& id) {
    if (!bridge_ || !app_) return;
    bridge_->run([this, id]() {
        if (handle_menu(*app_, *dispatcher_, id) == MenuResult::Quit) post_to_gtk([this]() { if (quit_) quit_(); });
    });
}

void GtkShell::send_indicator(const std::vector<MenuEntry>& menu, TrayLook look) {
    if (!gnome_ || !gnome_->link->attached()) return;
    const char* name = look == TrayLook::Locked ? "locked" : look == TrayLook::Paused ? "paused" : "recording";
    gnome_->link->set_indicator(name, tray_tooltip(look), tray_menu_json(menu).dump());
}

nlohmann::ordered_json GtkShell::gnome_info() {
    if (!gnome_) return nullptr;
    return gnome_state(*gnome_, extension_bound_);
}

Status GtkShell::enable_gnome_extension() {
    if (!gnome_) return fail("This is not a GNOME session.");
    GVariant* reply = g_dbus_connection_call_sync(
        gnome_->bus, "org.gnome.Shell.Extensions", "/org/gnome/Shell/Extensions", "org.gnome.Shell.Extensions",
        "EnableExtension", g_variant_new("(s)", kGnomeExtensionUuid), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, nullptr);
    gboolean enabled = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &enabled);
        g_variant_unref(reply);
    }
    if (!enabled) {
        return fail("GNOME Shell couldn't turn on Fennimar's extension. If you have just installed Fennimar, log out "
                    "and in again: GNOME Shell finds new extensions only when you log in.");
    }
    return {};
}

Status GtkShell::set_gnome_keybinding(bool on) {
    if (!gnome_) return fail("This is not a GNOME session.");
    if (!on) return remove_gnome_keybinding();
    std::string text = call_on_gtk([this]() { return shortcut_text_; });
    auto accelerator = parse_accelerator(text);
    if (!accelerator) return tl::unexpected(accelerator.error());
    return fen::set_gnome_keybinding(gtk_accelerator_text(*accelerator), login_program());
}

Status GtkShell::set_launch_at_login(bool enabled) {
    return set_launch_at_login_entry(enabled);
}

void GtkShell::notify(const std::string& title, const std::string& body) {
    post_to_gtk([title, body]() {
        GApplication* application = g_application_get_default();
        if (!application) return;
        GNotification* notification = g_notification_new(title.c_str());
        g_notification_set_body(notification, body.c_str());
        // Clicking it opens the main window, where a locked vault shows its lock screen.
        g_notification_set_default_action(notification, "app.show");
        g_application_send_notification(application, nullptr, notification);
        g_object_unref(notification);
    });
}

void GtkShell::quit() {
    // The application's own "quit", which "fennimar quit" runs too.
    post_to_gtk([]() {
        if (GApplication* application = g_application_get_default()) {
            g_action_group_activate_action(G_ACTION_GROUP(application), "quit", nullptr);
        }
    });
}

std::optional<std::filesystem::path> GtkShell::choose_save_path(const std::string& name) {
    std::optional<std::filesystem::path> folder;
    if (app_) {
        if (auto found = export_folder(app_->platform.folders)) folder = *found;
    }
    return ask_save_path(main_.window, "Export history", name, folder);
}

std::optional<std::filesystem::path> GtkShell::choose_open_path(const std::string& title) {
    std::optional<std::filesystem::path> folder;
    if (app_) {
        if (auto found = export_folder(app_->platform.folders)) folder = *found;
    }
    return ask_open_path(main_.window, title, folder);
}

std::optional<std::filesystem::path> GtkShell::choose_folder(const std::string& title,
                                                             const std::optional<std::filesystem::path>& start) {
    // The folder typed so far when there is one, else the chooser's own start (the home folder).
    std::error_code ec;
    std::optional<std::filesystem::path> folder;
    if (start && start->is_absolute() && std::filesystem::is_directory(*start, ec)) folder = *start;
    return ask_folder_path(main_.window, title, folder);
}

bool GtkShell::grabs_shortcuts() const {
    return kde_shortcut_ || (session_ && session_->grabs_shortcuts());
}

void GtkShell::take_activation_token(std::string token) {
    // Before the windows are built (the launcher's token at start), kept until they are.
    if (!session_) {
        pending_token_ = std::move(token);
        return;
    }
    session_->take_activation_token(std::move(token));
}

void GtkShell::toggle_quick_when_loaded() {
    post_to_gtk([this]() {
        if (quick_loaded_) {
            toggle_quick_now(GDK_CURRENT_TIME);
        } else {
            toggle_when_loaded_ = true;
            load_quick();
        }
    });
}

void GtkShell::load_quick() {
    if (quick_load_asked_ || !quick_.view) return;
    quick_load_asked_ = true;
    // Its own web process when the views are measured apart.
    with_filtered_child_stderr([this] { load_quick_page(quick_); });
}

void GtkShell::after_main_shown(std::function<void()> work) {
    if (main_drawn_) {
        work();
        return;
    }
    if (after_shown_.empty()) {
        g_timeout_add(kAfterStartLimitMs, [](gpointer data) -> gboolean {
            static_cast<GtkShell*>(data)->run_after_shown();
            return G_SOURCE_REMOVE;
        }, this);
    }
    after_shown_.push_back(std::move(work));
}

void GtkShell::main_shown() {
    if (main_shown_ || main_drawn_) return;
    main_shown_ = true;
    main_draw_handler_ = g_signal_connect_after(
        main_.view, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
            // After the draw is done and on its way to the screen.
            g_idle_add([](gpointer data) -> gboolean {
                static_cast<GtkShell*>(data)->run_after_shown();
                return G_SOURCE_REMOVE;
            }, data);
            return FALSE;
        }),
        this);
    g_timeout_add(kAfterShownLimitMs, [](gpointer data) -> gboolean {
        static_cast<GtkShell*>(data)->run_after_shown();
        return G_SOURCE_REMOVE;
    }, this);
}

void GtkShell::run_after_shown() {
    if (main_drawn_) return;
    main_drawn_ = true;
    if (main_draw_handler_) g_signal_handler_disconnect(main_.view, main_draw_handler_);
    main_draw_handler_ = 0;
    auto work = std::move(after_shown_);
    after_shown_.clear();
    for (auto& w : work) w();
}

// --- Events ------------------------------------------------------------------------------

void GtkShell::emit(std::string_view name) {
    post_to_gtk([this, name = std::string(name)]() {
        send_event(main_.view, name);
        send_event(quick_.view, name);
    });
}

void GtkShell::emit_to(std::string_view label, std::string_view name) {
    post_to_gtk([this, label = std::string(label), name = std::string(name)]() { send_event(view(label), name); });
}

void GtkShell::send_event(WebKitWebView* view, std::string_view name) {
    if (!view) return;
    const std::string script = event_script(name);
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

WebKitWebView* GtkShell::view(std::string_view label) const {
    if (label == "main") return main_.view;
    if (label == kQuickWindow) return quick_.view;
    return nullptr;
}

GtkWindow* GtkShell::window(std::string_view label) const {
    if (label == "main") return main_.window;
    if (label == kQuickWindow) return quick_.window;
    return nullptr;
}

// --- Windows, on the GTK thread ----------------------------------------------------------

void GtkShell::show_main_now() {
    if (!main_.window) return;
    if (!main_ready_) {
        main_wanted_ = true;
        present_main();
        return;
    }
    gtk_window_deiconify(main_.window);
    gtk_widget_show(GTK_WIDGET(main_.window));
    // Asked for from the quick window, which still has the keyboard: its leave to pass the
    // focus on is taken first, then it closes and gives the keyboard up.
    session_->bring_forward(main_.window);
    if (quick_.window && gtk_widget_get_visible(GTK_WIDGET(quick_.window))) hide_quick_now(false);
    main_shown();
}

// A window mapped before its page has drawn shows one flat colour for up to a second: the main
// window waits for its page, and on X11 for its first frame drawn out of sight.
void GtkShell::present_main() {
    if (!main_wanted_) return;
    if (!main_loaded_) {
        // WebKit sets the view's drawing up while the page loads.
        if (session_->can_warm_up_out_of_sight()) main_first_->map_early();
        return;
    }
    if (!session_->can_warm_up_out_of_sight() || main_first_->finished()) {
        main_ready_ = true;
        main_wanted_ = false;
        show_main_now();
        return;
    }
    main_first_->start([this]() {
        main_ready_ = true;
        if (main_wanted_) {
            main_wanted_ = false;
            show_main_now();
        }
    });
}

void GtkShell::toggle_quick_now(uint32_t time) {
    if (!quick_.window) return;
    if (!quick_loaded_) {
        // Asked for before its page was there (its load waits for the main window at start).
        toggle_when_loaded_ = true;
        load_quick();
        return;
    }
    GtkWidget* widget = GTK_WIDGET(quick_.window);
    quick_first_->finish();
    if (gtk_widget_get_visible(widget)) {
        hide_quick_now(true);
        return;
    }
    // The program in front, to give the focus back to when a paste starts.
    session_->remember_focus();
    session_->place_quick(quick_.window);
    ++quick_showing_;
    trace_.quick_draw_count = 0;
    gtk_widget_show(widget);
    gtk_window_present_with_time(quick_.window,
                                 time != GDK_CURRENT_TIME ? time : session_->user_time(quick_.window, main_.window));
    gtk_widget_grab_focus(GTK_WIDGET(quick_.view));
    send_event(quick_.view, kQuickShown);
}

void GtkShell::hide_quick_now(bool give_focus_back) {
    if (quick_first_->running()) {
        quick_first_->finish();
        return;
    }
    if (!quick_.window || !gtk_widget_get_visible(GTK_WIDGET(quick_.window))) return;
    gtk_widget_hide(GTK_WIDGET(quick_.window));
    if (give_focus_back) session_->restore_focus(main_.window);
}

gboolean GtkShell::on_quick_focus_out(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    // Hiding the window takes its focus too: that focus-out is no news.
    if (!gtk_widget_get_visible(widget)) return FALSE;
    // Looked at a moment later: pressing the global shortcut takes the keyboard for a moment
    // (the passive grab), which also reports a focus-out; the shortcut's own toggle decides then.
    struct Look {
        GtkShell* shell;
        unsigned showing;
    };
    g_timeout_add_full(G_PRIORITY_DEFAULT, kFocusSettleMs, [](gpointer data) -> gboolean {
        const auto* look = static_cast<Look*>(data);
        GtkShell* shell = look->shell;
        // Another window took the focus: the user went elsewhere, so no focus goes back. A
        // focus-out from an earlier showing says nothing about this one, whose window may not
        // have its focus yet.
        if (shell->quick_.window && look->showing == shell->quick_showing_ && !gtk_window_is_active(shell->quick_.window)) {
            shell->hide_quick_now(false);
        }
        return G_SOURCE_REMOVE;
    }, new Look{self, self->quick_showing_}, [](gpointer data) { delete static_cast<Look*>(data); });
    return FALSE;
}

void GtkShell::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    if (event != WEBKIT_LOAD_FINISHED) return;
    (view == self->main_.view ? self->trace_.main_loaded_ms : self->trace_.quick_loaded_ms) = wall_ms();
    if (view == self->main_.view) {
        self->main_loaded_ = true;
        self->present_main();
        return;
    }
    self->quick_loaded_ = true;
    if (self->toggle_when_loaded_ || !self->session_->can_warm_up_out_of_sight()) {
        // Started by "fennimar --quick" the window the user asked for comes first; a Wayland
        // window cannot be drawn out of sight.
        self->trace_.quick_warmed_up = true;
        if (self->toggle_when_loaded_) {
            self->toggle_when_loaded_ = false;
            self->toggle_quick_now(GDK_CURRENT_TIME);
        }
        return;
    }
    self->quick_first_->start([self]() {
        self->trace_.quick_warmed_up = true;
        start_trace("quick warmed up");
    });
}

void GtkShell::on_web_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    // A crash, or the kernel ending it when memory ran short. The pages are built anew rather
    // than reloaded: a reload would give each view a process of its own.
    auto* self = static_cast<GtkShell*>(data);
    if (self->renewal_pending_) return;
    self->renewal_pending_ = true;
    g_idle_add([](gpointer data) -> gboolean {
        static_cast<GtkShell*>(data)->renew_pages();
        return G_SOURCE_REMOVE;
    }, self);
}

void GtkShell::watch_assistive_listeners() {
    // Without the sandbox the web process is on the accessibility bus itself and hears every
    // listener as it comes.
    if (!webkit_web_context_get_sandbox_enabled(web_.context)) return;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;
    assistive_listeners_ = std::make_unique<AssistiveListeners>(bus, [this]() { renew_for_listener(); });
    g_object_unref(bus);
}

void GtkShell::renew_for_listener_in(guint ms) {
    listener_renewal_waits_ = true;
    g_timeout_add(ms, [](gpointer data) -> gboolean {
        auto* self = static_cast<GtkShell*>(data);
        self->listener_renewal_waits_ = false;
        self->renew_for_listener();
        return G_SOURCE_REMOVE;
    }, this);
}

void GtkShell::renew_for_listener() {
    // A program that registers and drops listeners over and over gets the pages built anew at
    // most this often; the last registration is always followed by a renewal.
    constexpr int64_t kAtMostEveryMs = 10'000;
    if (listener_renewal_waits_) return;
    const int64_t wait = last_listener_renewal_ms_ + kAtMostEveryMs - monotonic_ms();
    if (last_listener_renewal_ms_ > 0 && wait > 0) {
        renew_for_listener_in(static_cast<guint>(wait));
        return;
    }
    // Pages still loading may have asked for the listeners before this one came: once they
    // have loaded, they are built anew all the same.
    if (!main_loaded_ || !quick_loaded_ || renewal_pending_) {
        renew_for_listener_in(500);
        return;
    }
    last_listener_renewal_ms_ = monotonic_ms();
    fen::trace("web-renewal-for-listener");
    renew_pages();
}

// --- Renewing the web process ------------------------------------------------------------

void GtkShell::start_renewal_checks() {
    auto limits = web_renewal_limits(std::getenv("FENNIMAR_WEB_RENEWAL"));
    if (!limits) return;
    renewal_.emplace(*limits);
    renewal_->window_used(monotonic_ms());
    // Every hide starts the rest anew.
    for (GtkWindow* window : {main_.window, quick_.window}) {
        g_signal_connect(window, "unmap-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
            auto* self = static_cast<GtkShell*>(data);
            if (self->renewal_) self->renewal_->window_used(monotonic_ms());
            return FALSE;
        }), this);
    }
    const guint every = static_cast<guint>(std::clamp<int64_t>(limits->rest_ms / 4, 250, kRenewalCheckMs));
    g_timeout_add(every, [](gpointer data) -> gboolean {
        static_cast<GtkShell*>(data)->check_renewal();
        return G_SOURCE_CONTINUE;
    }, this);
}

bool GtkShell::windows_out_of_sight() const {
    return !gtk_widget_get_visible(GTK_WIDGET(main_.window)) && !gtk_widget_get_visible(GTK_WIDGET(quick_.window)) &&
           !quick_first_->running() && !main_first_->running() && !main_wanted_ && !toggle_when_loaded_;
}

void GtkShell::check_renewal() {
    if (!main_loaded_ || !quick_loaded_ || reading_web_memory_ || !bridge_) return;
    if (!windows_out_of_sight()) {
        renewal_->window_used(monotonic_ms());
        return;
    }
    // Reading /proc walks every process: off the GTK thread, so a shortcut pressed meanwhile
    // is not kept waiting.
    reading_web_memory_ = true;
    const pid_t program = getpid();
    const bool rest_reached = renewal_->rest_reached(monotonic_ms());
    bridge_->run([this, program, rest_reached]() {
        if (rest_reached) give_back_free_memory();
        auto memory = web_process_memory(program);
        post_to_gtk([this, memory]() { decide_renewal(memory); });
    });
}

void GtkShell::decide_renewal(std::optional<uint64_t> web_memory) {
    reading_web_memory_ = false;
    // Anything may have happened while the memory was read.
    if (!web_memory || !main_loaded_ || !quick_loaded_ || !windows_out_of_sight()) return;
    if (!renewal_->renew_now(monotonic_ms(), *web_memory)) return;
    fen::trace("web-renewal", *web_memory >> 20);
    renew_pages();
}

void GtkShell::renew_pages() {
    renewal_pending_ = false;
    const bool main_shown = gtk_widget_get_visible(GTK_WIDGET(main_.window));
    const bool quick_shown = gtk_widget_get_visible(GTK_WIDGET(quick_.window));
    // Where the main page was, to load the new one there.
    const char* uri = webkit_web_view_get_uri(main_.view);
    const std::string place = uri ? uri : "";
    // Made before the old ones go, the quick view related to the new main view; once the old
    // views are out of their windows, no page is left in the old process and it ends.
    WebKitWebView* main = new_main_view(web_);
    replace_view(quick_, new_quick_view(web_, main, processes_));
    replace_view(main_, main);
    // The old main view's handler for the first draw after start went with it; its time limit
    // runs the work all the same.
    main_draw_handler_ = 0;
    // First: a warm-up still running ends, and what it would then set is set anew below.
    main_first_->renew(main_.view);
    quick_first_->renew(quick_.view);
    main_loaded_ = false;
    quick_loaded_ = false;
    quick_load_asked_ = true;
    // A window on the screen shows its page as it loads; a hidden one waits for it, and draws its
    // first frame out of sight again where it can, as at start.
    main_ready_ = main_shown;
    if (!quick_shown) trace_.quick_warmed_up = false;
    connect_views();
    // New web processes, in the same sandbox as at start.
    with_filtered_child_stderr([&] {
        load_main_page(main_, place.c_str());
        load_quick_page(quick_);
    });
    if (renewal_) {
        renewal_->pages_loaded();
        renewal_->window_used(monotonic_ms());
    }
}

gboolean GtkShell::on_quick_drawn(GtkWidget*, cairo_t*, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    if (self->quick_first_->running()) return FALSE;
    ShellTrace& trace = self->trace_;
    const int at = trace.quick_draw_count;
    if (at < ShellTrace::kQuickDraws) {
        trace.quick_draws_ms[at] = wall_ms();
        trace.quick_draw_count = at + 1;
    }
    return FALSE;
}

gboolean GtkShell::on_quick_mapped(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    if (!self->quick_first_->running()) self->trace_.quick_mapped_ms = wall_ms();
    return FALSE;
}

}  // namespace fen
