#include <gdk/gdkwayland.h>
#include <gtk-layer-shell/gtk-layer-shell.h>

#include <algorithm>

#include "app/shell/window_session.hpp"
#include "app/tray.hpp"
#include "platform/wayland/foreign_toplevels.hpp"
#include "platform/wayland/virtual_pointer.hpp"
#include "platform/wayland/wayland_platform.hpp"

namespace fen {

// The Wayland desktop: the compositor owns the focus and the pointer's whereabouts. Where it
// offers layer-shell, the quick window is an overlay with the keyboard on the output the
// compositor chooses (the focused one), and when it closes the compositor gives the focus back
// to the window that had it. Elsewhere it is an ordinary window above the others.
class WaylandWindowSession final : public WindowSession {
public:
    explicit WaylandWindowSession(WaylandPlatform* wayland)
        : windows_(wayland ? wayland->windows() : nullptr), pointer_(wayland ? wayland->pointer() : nullptr) {}

    ~WaylandWindowSession() override {
        if (catcher_) gtk_widget_destroy(catcher_);
    }

    void prepare_quick(GtkWindow* quick) override {
        layer_shell_ = gtk_layer_is_supported();
        if (!layer_shell_) return;
        gtk_window_get_default_size(quick, &full_width_, &full_height_);
        gtk_layer_init_for_window(quick);
        gtk_layer_set_namespace(quick, "fennimar-quick");
        gtk_layer_set_layer(quick, GTK_LAYER_SHELL_LAYER_OVERLAY);
        // The keyboard while it is open, given up when the user clicks another window: that
        // click then reaches the window, and the focus leaving closes the quick window as on X11.
        // Layer-shell before version 4 (KWin 5.27) has no such mode, and gtk-layer-shell's
        // fallback leaves the window without the keyboard: there it takes the keyboard to itself,
        // which KWin still gives to a window the user clicks.
        gtk_layer_set_keyboard_mode(quick, gtk_layer_get_protocol_version() >= 4 ? GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND
                                                                                 : GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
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
        if (pointer_) make_catcher(quick);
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
        if (catcher_) gtk_widget_show(catcher_);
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
    // Some compositors (sway 1.7) keep the keyboard with an on-demand overlay when the user
    // clicks another window, so the focus never leaves the quick window. Beneath it, a clear
    // surface over the rest of the output catches such a click, closes the quick window and hands
    // the click on, with a pointer of ours, to the window that was under it.
    void make_catcher(GtkWindow* quick) {
        catcher_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* window = GTK_WINDOW(catcher_);
        gtk_window_set_title(window, "Fennimar quick paste catcher");
        gtk_widget_set_app_paintable(catcher_, TRUE);
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(catcher_))) {
            gtk_widget_set_visual(catcher_, visual);
        }
        gtk_layer_init_for_window(window);
        gtk_layer_set_namespace(window, "fennimar-quick-catcher");
        gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_TOP);
        gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
        for (auto edge : {GTK_LAYER_SHELL_EDGE_TOP, GTK_LAYER_SHELL_EDGE_BOTTOM, GTK_LAYER_SHELL_EDGE_LEFT,
                          GTK_LAYER_SHELL_EDGE_RIGHT}) {
            gtk_layer_set_anchor(window, edge, TRUE);
        }
        gtk_layer_set_exclusive_zone(window, -1);
        gtk_widget_add_events(catcher_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
        g_signal_connect(catcher_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_rgba(cr, 0, 0, 0, 0);
            cairo_paint(cr);
            return TRUE;
        }), nullptr);
        // On the release: the press's own release then never reaches the window beneath alone.
        g_signal_connect(catcher_, "button-release-event", G_CALLBACK(+[](GtkWidget* widget, GdkEventButton* event,
                                                                          gpointer data) -> gboolean {
            auto* self = static_cast<WaylandWindowSession*>(data);
            self->hand_on_click(widget, event->x, event->y);
            return TRUE;
        }), this);
        // Gone whenever the quick window goes, however it went.
        g_signal_connect(quick, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer catcher) {
            gtk_widget_hide(GTK_WIDGET(catcher));
        }), catcher_);
    }

    void hand_on_click(GtkWidget* catcher, double x, double y) {
        GdkDisplay* display = gdk_display_get_default();
        GdkWindow* window = gtk_widget_get_window(catcher);
        GdkMonitor* monitor = window ? gdk_display_get_monitor_at_window(display, window) : nullptr;
        GdkRectangle at{0, 0, 0, 0};
        if (monitor) gdk_monitor_get_geometry(monitor, &at);
        // The layout: every output together, from its top left corner.
        GdkRectangle layout{0, 0, 0, 0};
        for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
            GdkRectangle one;
            gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &one);
            gdk_rectangle_union(&layout, &one, &layout);
        }
        if (quick_) gtk_widget_hide(GTK_WIDGET(quick_));
        struct Click {
            VirtualPointer* pointer;
            uint32_t x, y, width, height;
        };
        auto* click = new Click{pointer_, static_cast<uint32_t>(std::max(0.0, at.x - layout.x + x)),
                                static_cast<uint32_t>(std::max(0.0, at.y - layout.y + y)),
                                static_cast<uint32_t>(std::max(1, layout.width)),
                                static_cast<uint32_t>(std::max(1, layout.height))};
        // Once both overlays are off the screen, so that the window beneath gets it.
        g_timeout_add_full(G_PRIORITY_DEFAULT, kHandOnAfterMs, [](gpointer data) -> gboolean {
            const auto* c = static_cast<Click*>(data);
            c->pointer->click(c->x, c->y, c->width, c->height);
            return G_SOURCE_REMOVE;
        }, click, [](gpointer data) { delete static_cast<Click*>(data); });
    }

    static constexpr guint kHandOnAfterMs = 60;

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
    VirtualPointer* pointer_;
    GtkWidget* catcher_ = nullptr;
    GtkWindow* quick_ = nullptr;
    GdkMonitor* placed_on_ = nullptr;
    int full_width_ = 720;
    int full_height_ = 480;
    bool layer_shell_ = false;
    std::string token_;
};

std::unique_ptr<WindowSession> make_wayland_window_session(WaylandPlatform* wayland) {
    return std::make_unique<WaylandWindowSession>(wayland);
}

}  // namespace fen
