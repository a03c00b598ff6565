#include "app/shell/window_session.hpp"
#include "app/tray.hpp"

// After our own headers: Xlib's macros (Status) would clobber them; x11.hpp undoes that.
#include <gdk/gdkx.h>

#include "platform/linux/x11_display.hpp"
#include "platform/linux/x11_focus.hpp"

namespace fen {

// The X11 desktop: the window in front is read and given the focus back through our own X
// connection, the quick window is placed by the pointer's monitor and its work area.
class X11WindowSession final : public WindowSession {
public:
    explicit X11WindowSession(DisplayPtr x) : x_(std::move(x)) {}

    void prepare_quick(GtkWindow*) override {}

    void remember_focus() override { previous_focus_ = focused_window(x_.get()); }

    void place_quick(GtkWindow* quick) override {
        GdkDisplay* display = gdk_display_get_default();
        GdkSeat* seat = gdk_display_get_default_seat(display);
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer) return;
        int px = 0, py = 0;
        gdk_device_get_position(pointer, nullptr, &px, &py);
        GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, px, py);
        if (!monitor) return;
        // GDK speaks logical pixels; the placement is worked out in physical ones.
        const int scale = gdk_monitor_get_scale_factor(monitor);
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        int width = 0, height = 0;
        gtk_window_get_size(quick, &width, &height);
        const Point at = quick_window_position(area.x * scale, area.y * scale, area.width * scale,
                                               area.height * scale, width * scale, height * scale);
        gtk_window_move(quick, at.x / scale, at.y / scale);
    }

    void restore_focus(GtkWindow* any) override {
        if (previous_focus_ != 0) focus_window(x_.get(), previous_focus_, user_time(any, nullptr));
    }

    uint32_t user_time(GtkWindow* window, GtkWindow* fallback) override {
        // A window manager gives the focus only for a user action newer than the last one it
        // saw; the server's current time is that.
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
        if (!gdk && fallback) gdk = gtk_widget_get_window(GTK_WIDGET(fallback));
        if (!gdk) {
            gtk_widget_realize(GTK_WIDGET(window));
            gdk = gtk_widget_get_window(GTK_WIDGET(window));
        }
        return gdk ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
    }

    void bring_forward(GtkWindow* window) override {
        // A window manager judges the request by its time: the server's now is newer than any
        // action it saw.
        gtk_window_present_with_time(window, user_time(window, nullptr));
    }

    void take_activation_token(std::string) override {}

    bool grabs_shortcuts() const override { return true; }
    bool can_warm_up_out_of_sight() const override { return true; }

private:
    DisplayPtr x_;
    unsigned long previous_focus_ = 0;
};

std::unique_ptr<WindowSession> make_x11_window_session(DisplayPtr x) {
    return std::make_unique<X11WindowSession>(std::move(x));
}

}  // namespace fen
