"""A small GTK window that copies what it is told: the program a copy comes from, in the GNOME
tests. Reads one JSON string a line on standard input, puts it on the clipboard and prints
"copied"; prints "focused" when its window has the keyboard focus.
"""
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    window = Gtk.Window(title=sys.argv[1] if len(sys.argv) > 1 else "Copier")
    window.set_default_size(300, 60)
    field = Gtk.Entry(text="copies what it is told")
    window.add(field)
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)

    def on_line(source, condition):
        line = sys.stdin.readline()
        if not line:
            Gtk.main_quit()
            return False
        clipboard.set_text(json.loads(line), -1)
        print("copied", flush=True)
        return True

    def focused(*_):
        print("focused", flush=True)
        return False

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_line)
    field.connect("focus-in-event", focused)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    window.present()
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
