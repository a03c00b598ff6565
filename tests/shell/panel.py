"""A panel docked at the top-left corner of the screen that reserves space with a strut, so that
the window manager's work area is smaller than the screen.

    panel.py LEFT TOP   (the reserved widths in pixels)

Prints "docked" once the panel is mapped.
"""
import subprocess
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GdkX11, Gtk  # noqa: E402,F401


def main():
    left, top = int(sys.argv[1]), int(sys.argv[2])
    screen = Gdk.Screen.get_default()
    width, height = screen.get_width(), screen.get_height()  # noqa: the X screen, not a monitor
    window = Gtk.Window(title="Test panel")
    window.set_type_hint(Gdk.WindowTypeHint.DOCK)
    window.set_decorated(False)
    window.move(0, 0)
    window.set_default_size(max(left, 10), max(top, 10))
    window.realize()
    xid = window.get_window().get_xid()
    # left, right, top, bottom, then the start and end of each side's span.
    strut = [left, 0, top, 0, 0, height - 1 if left else 0, 0, 0, 0, width - 1 if top else 0, 0, 0]
    subprocess.run(["xprop", "-id", str(xid), "-f", "_NET_WM_STRUT_PARTIAL", "32c", "-set", "_NET_WM_STRUT_PARTIAL",
                    ",".join(map(str, strut))], check=True)
    subprocess.run(["xprop", "-id", str(xid), "-f", "_NET_WM_STRUT", "32c", "-set", "_NET_WM_STRUT",
                    ",".join(map(str, strut[:4]))], check=True)
    window.connect("map-event", lambda *_: print("docked", flush=True))
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
