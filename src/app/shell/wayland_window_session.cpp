#include <gdk/gdkwayland.h>
#include <gtk-layer-shell/gtk-layer-shell.h>

#include <algorithm>

#include "app/shell/window_session.hpp"
#include "app/tray.hpp"
#include "platform/wayland/foreign_toplevels.hpp"

namespace fen {

// The Wayland desktop: the compositor owns the focus and the pointer's whereabouts. Where it
// offers layer-shell, the quick window is an overlay with the keyboard on the output the
// compositor chooses (the focused one), and when it closes the compositor gives the focus back
// to the window that had it. Elsewhere it is an ordinary window above the others.
class WaylandWindowSession final : public WindowSession {
public:
    explicit WaylandWindowSession(ForeignToplevels* windows) : windows_(windows) {}

    void prepare_quick(GtkWindow* quick) override {
        layer_shell_ = gtk_layer_is_supported();
        if (!layer_shell_) return;
        gtk_window_get_default_size(quick, &full_width_, &full_height_);
        gtk_layer_init_for_window(quick);
        gtk_layer_set_namespace(quick, "fennimar-quick");
        gtk_layer_set_layer(quick, GTK_LAYER_SHELL_LAYER_OVERLAY);
        // The keyboard while it is open, given up when the user clicks another window: that
        // click then reaches the window, and the focus leaving closes the quick window as on X11.
        gtk_layer_set_keyboard_mode(quick, GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
        // Anchored to the top edge alone: centred across, placed down by the top margin.
        gtk_layer_set_anchor(quick, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
        gtk_layer_set_exclusive_zone(quick, 0);
        // The compositor puts it on the focused output, which it says only once the window is
        // there: on another output than it was placed for, it is placed again for that one.
        const auto recheck = +[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
            auto* self = static_cast<WaylandWindowSession*>(data);
            GdkWindow* window = gtk_widget_get_window(widget);
            GdkMonitor* monitor = window ? gdk_display_get_monitor_at_window(gdk_display_get_default(), window) : nullptr;
            if (monitor && monitor != self->placed_on_) self->place_on(GTK_WINDOW(widget), monitor);
            return FALSE;
        };
        g_signal_connect(quick, "map-event", G_CALLBACK(recheck), this);
        g_signal_connect(quick, "configure-event", G_CALLBACK(recheck), this);
        quick_ = quick;
    }

    void remember_focus() override {}

    void place_quick(GtkWindow* quick) override {
        if (!layer_shell_) return;
        // Placed for the output it was on last, else the first; corrected once it is on one.
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* monitor = nullptr;
        if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(quick))) {
            monitor = gdk_display_get_monitor_at_window(display, window);
        }
        if (!monitor) monitor = gdk_display_get_monitor(display, 0);
        if (monitor) place_on(quick, monitor);
    }

    void restore_focus(GtkWindow*) override {}

    uint32_t user_time(GtkWindow*, GtkWindow*) override { return GDK_CURRENT_TIME; }

    void bring_forward(GtkWindow* window) override {
        // xdg-activation: with the launcher's token, else GTK asks for one itself from the
        // window that has the keyboard and the user's last click or key there (the quick
        // window's "Open Fennimar", the tray's click on the menu).
        GdkDisplay* display = gdk_display_get_default();
        if (!token_.empty() && GDK_IS_WAYLAND_DISPLAY(display)) {
            gdk_wayland_display_set_startup_notification_id(display, token_.c_str());
        }
        token_.clear();
        gtk_window_present(window);
        // Sway and other wlroots compositors by default only mark a window that asks for the
        // focus so as urgent; their window list's activation is what a taskbar's click does,
        // and focuses it. A window only just mapped is not in the list yet, but new windows
        // get the focus anyway.
        if (windows_) {
            const char* title = gtk_window_get_title(window);
            const char* app_id = g_get_prgname();
            (void)windows_->activate(app_id ? app_id : "", title ? title : "");
        }
    }

    void take_activation_token(std::string token) override { token_ = std::move(token); }

    // A global shortcut belongs to the compositor: the user binds one to "fennimar --quick".
    bool grabs_shortcuts() const override { return false; }
    // A Wayland window cannot be mapped where nobody sees it.
    bool can_warm_up_out_of_sight() const override { return false; }

private:
    // A third of the way down the output's free height, narrowed and shortened to fit on an
    // output smaller than the window (GDK's sizes are logical pixels, as the margins are).
    void place_on(GtkWindow* quick, GdkMonitor* monitor) {
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        const int width = std::max(1, std::min(full_width_, area.width - 2 * kEdgeGap));
        const int height = std::max(1, std::min(full_height_, area.height - 2 * kEdgeGap));
        gtk_widget_set_size_request(GTK_WIDGET(quick), width, height);
        gtk_window_resize(quick, width, height);
        const Point at = quick_window_position(0, 0, area.width, area.height, width, height);
        gtk_layer_set_margin(quick, GTK_LAYER_SHELL_EDGE_TOP, std::max(0, at.y));
        placed_on_ = monitor;
    }

    // The least room left between the window and an output's edge when it has to shrink.
    static constexpr int kEdgeGap = 8;

    ForeignToplevels* windows_;
    GtkWindow* quick_ = nullptr;
    GdkMonitor* placed_on_ = nullptr;
    int full_width_ = 720;
    int full_height_ = 480;
    bool layer_shell_ = false;
    std::string token_;
};

std::unique_ptr<WindowSession> make_wayland_window_session(ForeignToplevels* windows) {
    return std::make_unique<WaylandWindowSession>(windows);
}

}  // namespace fen
