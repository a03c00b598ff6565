"""A GTK window that passes for a terminal (its Wayland app id is konsole's): it prints every
key combination it gets with V as "key:ctrl+shift+v" or "key:ctrl+v", and pastes the clipboard
on Ctrl+Shift+V as a terminal does, printing the text (one JSON string a line)."""
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    GLib.set_prgname("org.kde.konsole")
    window = Gtk.Window(title="Terminal")
    window.set_default_size(400, 80)
    label = Gtk.Label(label="")
    window.add(label)
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)

    def pressed(_, event):
        if Gdk.keyval_to_lower(event.keyval) != Gdk.KEY_v:
            return False
        names = [name for name, mask in (("ctrl", Gdk.ModifierType.CONTROL_MASK),
                                          ("shift", Gdk.ModifierType.SHIFT_MASK)) if event.state & mask]
        print("key:" + "+".join(names + ["v"]), flush=True)
        if names == ["ctrl", "shift"]:
            text = clipboard.wait_for_text() or ""
            label.set_text(text)
            print(json.dumps(text), flush=True)
        return True

    window.connect("key-press-event", pressed)
    window.connect("focus-in-event", lambda *_: print("focused", flush=True) and False)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    window.present()
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
