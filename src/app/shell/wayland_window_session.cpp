#include <gdk/gdkwayland.h>
#include <gtk-layer-shell/gtk-layer-shell.h>

#include "app/shell/window_session.hpp"
#include "app/tray.hpp"

namespace fen {

// The Wayland desktop: the compositor owns the focus and the pointer's whereabouts. Where it
// offers layer-shell, the quick window is an overlay with the keyboard to itself on the output
// the compositor chooses (the focused one), and when it closes the compositor gives the focus
// back to the window that had it. Elsewhere it is an ordinary window above the others.
class WaylandWindowSession final : public WindowSession {
public:
    void prepare_quick(GtkWindow* quick) override {
        layer_shell_ = gtk_layer_is_supported();
        if (!layer_shell_) return;
        gtk_layer_init_for_window(quick);
        gtk_layer_set_namespace(quick, "fennimar-quick");
        gtk_layer_set_layer(quick, GTK_LAYER_SHELL_LAYER_OVERLAY);
        gtk_layer_set_keyboard_mode(quick, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
        // Anchored to the top edge alone: centred across, placed down by the top margin.
        gtk_layer_set_anchor(quick, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
        gtk_layer_set_exclusive_zone(quick, 0);
    }

    void remember_focus() override {}

    void place_quick(GtkWindow* quick) override {
        if (!layer_shell_) return;
        // The output is the compositor's choice; its size comes from the monitor the window was
        // last on, else the first one.
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* monitor = nullptr;
        if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(quick))) {
            monitor = gdk_display_get_monitor_at_window(display, window);
        }
        if (!monitor) monitor = gdk_display_get_monitor(display, 0);
        if (!monitor) return;
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        int width = 0, height = 0;
        gtk_window_get_size(quick, &width, &height);
        const Point at = quick_window_position(0, 0, area.width, area.height, width, height);
        gtk_layer_set_margin(quick, GTK_LAYER_SHELL_EDGE_TOP, at.y > 0 ? at.y : 0);
    }

    void restore_focus(GtkWindow*) override {}

    uint32_t user_time(GtkWindow*, GtkWindow*) override { return GDK_CURRENT_TIME; }

    // A global shortcut belongs to the compositor: the user binds one to "fennimar --quick".
    bool grabs_shortcuts() const override { return false; }
    // A Wayland window cannot be mapped where nobody sees it.
    bool can_warm_up_out_of_sight() const override { return false; }

private:
    bool layer_shell_ = false;
};

std::unique_ptr<WindowSession> make_wayland_window_session() {
    return std::make_unique<WaylandWindowSession>();
}

}  // namespace fen
