#pragma once
#include <gtk/gtk.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/dispatch.hpp"
#include "app/events.hpp"
#include "app/shell.hpp"
#include "app/shell/assistive_listeners.hpp"
#include "app/shell/first_frame.hpp"
#include "app/shell/global_shortcut.hpp"
#include "app/shell/tray_icon.hpp"
#include "app/shell/web_windows.hpp"
#include "app/shell/window_session.hpp"
#include "app/web_renewal.hpp"
#include "platform/kde/kglobalaccel_shortcut.hpp"

namespace fen {

class CommandBridge;
struct GnomeDesktop;

// When start-up steps and window events happened, for the test probe and the benchmark
// (milliseconds of the wall clock, fractional; 0 until it happened).
struct ShellTrace {
    std::atomic<double> started_ms{0};
    std::atomic<double> windows_built_ms{0};
    std::atomic<double> shortcut_ms{0};
    std::atomic<double> ready_ms{0};
    std::atomic<double> main_loaded_ms{0};
    std::atomic<double> quick_loaded_ms{0};
    std::atomic<double> key_press_ms{0};
    std::atomic<double> quick_mapped_ms{0};
    // When the quick view drew into its window, from the latest show on.
    static constexpr int kQuickDraws = 32;
    std::array<std::atomic<double>, kQuickDraws> quick_draws_ms{};
    std::atomic<int> quick_draw_count{0};
    std::atomic<bool> quick_warmed_up{false};
};
double wall_ms();

// The desktop frame: the two web windows, the global shortcut, the tray icon and the way
// events reach the pages. Shell methods may be called from any thread; window work is done on
// the GTK thread (register_shortcut and hide_quick wait for it).
class GtkShell final : public Shell, public EventSink {
public:
    GtkShell();
    ~GtkShell() override;

    // The main window with its page loading, first of all: its web process takes the longest
    // to start, and starts while the store opens and the rest is built. On the GTK thread.
    void start_main_page(Sandbox sandbox);
    // Start-up steps that need App: the rest of the windows (fatal when they cannot be built),
    // the shortcut, the tray. On the GTK thread.
    void attach(App& app, Dispatcher& dispatcher);
    // `wayland`: the Wayland platform, whose services the windows use; null on X11.
    Status build_windows(WebProcesses processes, WaylandPlatform* wayland = nullptr);
    Status create_tray(std::function<void()> quit);

    // Shell
    void refresh_tray_menu() override;
    void show_main_window() override;
    void toggle_quick() override;
    void hide_quick() override;
    Status register_shortcut(const std::string& accelerator) override;
    BoundShortcut bound_shortcut() override;
    Status set_launch_at_login(bool enabled) override;
    void notify(const std::string& title, const std::string& body) override;
    nlohmann::ordered_json gnome_info() override;
    Status enable_gnome_extension() override;
    Status set_gnome_keybinding(bool on) override;

    // GNOME's Wayland session: the link with the shell's extension, whose events come here on
    // the GTK thread. While the extension runs it binds the shortcut, and the X11 grab (which
    // works only while an X11 window has the focus) is let go.
    void attach_gnome(GnomeDesktop& gnome);
    void gnome_extension_attached(bool attached);
    void gnome_shortcut_pressed();
    void gnome_menu_chosen(const std::string& id);

    void quit() override;
    std::optional<std::filesystem::path> choose_save_path(const std::string& name) override;
    std::optional<std::filesystem::path> choose_open_path(const std::string& title) override;
    std::optional<std::filesystem::path> choose_folder(const std::string& title,
                                                       const std::optional<std::filesystem::path>& start) override;

    // EventSink
    void emit(std::string_view name) override;
    void emit_to(std::string_view window, std::string_view name) override;

    // For the test probe.
    WebKitWebView* view(std::string_view label) const;
    GtkWindow* window(std::string_view label) const;
    ShellTrace& trace() { return trace_; }
    // Whether the tray menu the program draws itself is open.
    bool tray_menu_shown() const { return tray_ && tray_->menu_shown(); }
    // Whether the program binds its global shortcut itself (an X11 grab, KDE's shortcut service)
    // or the desktop binds a key to "fennimar --quick" (other Wayland desktops).
    bool grabs_shortcuts() const;
    // Lets the desktop's shortcut service have the keys back (KDE keeps the action, inactive).
    // On the GTK thread, as the program ends.
    void release_shortcut();
    // Keeps the launcher's leave to take the focus (an activation token) for the next showing of
    // the main window. On the GTK thread.
    void take_activation_token(std::string token);
    // Toggles the quick window once its page has loaded (at once when it has).
    void toggle_quick_when_loaded();
    // Loads the quick window's page, which build_windows leaves out (a start that shows the main
    // window does it once that window is on the screen); then the window's first frame is drawn
    // out of sight. On the GTK thread; once only.
    void load_quick();
    // Runs `work` on the GTK thread once the main window's first frame has been drawn on the
    // screen (at once if it has): what a start can leave until then.
    void after_main_shown(std::function<void()> work);

private:
    void show_main_now();
    void toggle_quick_now(uint32_t time);
    void hide_quick_now(bool give_focus_back);
    // Shows the main window now if its first frame is drawn, else once it is.
    void present_main();
    // The main window is on the screen: the work left for later runs after its next draw.
    void main_shown();
    void run_after_shown();
    void send_event(WebKitWebView* view, std::string_view name);
    static gboolean on_quick_focus_out(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_quick_mapped(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_quick_drawn(GtkWidget*, cairo_t*, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void on_web_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self);
    // Renewing the web process: a look at it now and then while both windows rest, the decision
    // with the memory read off the GTK thread, and the renewal itself.
    void start_renewal_checks();
    void check_renewal();
    void decide_renewal(std::optional<uint64_t> web_memory);
    bool windows_out_of_sight() const;
    // Both pages built anew in new views, in one new web process where they share one.
    void renew_pages();
    // The views' own signals, for the first views and for renewed ones.
    void connect_views();
    // A sandboxed web process hears of no screen reader started after it (see
    // AssistiveListeners): the pages are built anew in a web process that knows it.
    void watch_assistive_listeners();
    void renew_for_listener();
    void renew_for_listener_in(guint ms);

    App* app_ = nullptr;
    Dispatcher* dispatcher_ = nullptr;
    WebSetup web_;
    WebWindow main_;
    WebWindow quick_;
    std::unique_ptr<CommandBridge> bridge_;
    std::unique_ptr<GlobalShortcut> shortcut_;
    // On a Wayland desktop with KDE's shortcut service (KWin), the shortcut is the service's.
    std::unique_ptr<KGlobalAccelShortcut> kde_shortcut_;
    std::unique_ptr<TrayIcon> tray_;
    std::function<void()> quit_;
    // X11 or Wayland: the focus, the quick window's place, the shortcut.
    std::unique_ptr<WindowSession> session_;
    std::string pending_token_;
    // What register_shortcut bound, read from any thread.
    std::mutex bound_mutex_;
    BoundShortcut bound_;
    // The shortcut setting as last registered, and whether GNOME's extension holds it.
    std::string shortcut_text_;
    std::atomic<bool> extension_bound_{false};
    GnomeDesktop* gnome_ = nullptr;
    // Binds the shortcut: through GNOME's extension while it runs, else grabbed on X11. On the
    // GTK thread.
    Status bind_shortcut_now(const std::string& text);
    // The tray's menu and look, handed to GNOME's extension for its top bar icon.
    void send_indicator(const std::vector<MenuEntry>& menu, TrayLook look);
    bool quick_loaded_ = false;
    bool quick_load_asked_ = false;
    bool toggle_when_loaded_ = false;
    // Counts the quick window's showings: a focus-out is about the showing it came in, and must
    // not hide the window when it arrives late, after the window was hidden and shown again.
    unsigned quick_showing_ = 0;
    // Each window's first frame, drawn out of sight before anyone sees the window: the quick
    // view's once its page has loaded, so the first shortcut shows the list as fast as later
    // ones; the main view's when it is first asked for, so its first frame on the screen holds
    // the sidebar and the list.
    std::unique_ptr<FirstFrame> quick_first_;
    std::unique_ptr<FirstFrame> main_first_;
    bool main_loaded_ = false;
    // Whether the main window may be mapped: its first frame is drawn (or cannot be drawn out of
    // sight, and its page has loaded).
    bool main_ready_ = false;
    bool main_wanted_ = false;
    // Whether the main window has been on the screen, and whether its first draw there is done.
    bool main_shown_ = false;
    bool main_drawn_ = false;
    gulong main_draw_handler_ = 0;
    std::vector<std::function<void()>> after_shown_;
    WebProcesses processes_ = WebProcesses::Shared;
    // Nothing when renewal is off.
    std::optional<WebRenewal> renewal_;
    bool reading_web_memory_ = false;
    bool renewal_pending_ = false;
    std::unique_ptr<AssistiveListeners> assistive_listeners_;
    int64_t last_listener_renewal_ms_ = 0;
    bool listener_renewal_waits_ = false;
    ShellTrace trace_;
};

}  // namespace fen
