"""A small window with a text field: the program in front that a quick paste pastes into.

Prints the field's text on every change (one JSON string a line) and "focused" when the
field has the keyboard focus, "clicked" when a button is pressed on it. With --app-id NAME it runs under that name (its Wayland app id and
X11 class) and also prints every key pressed with Ctrl as "key ctrl+shift+v", so that a test
sees which paste keystroke it got.
"""
import argparse
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app-id")
    parser.add_argument("--maximize", action="store_true")
    args = parser.parse_args()
    if args.app_id:
        GLib.set_prgname(args.app_id)
    window = Gtk.Window(title="Paste target")
    window.set_default_size(400, 80)
    entry = Gtk.Entry()
    window.add(entry)

    def changed(field):
        print(json.dumps(field.get_text()), flush=True)

    def focused(*_):
        print("focused", flush=True)
        return False

    def key(_, event):
        if event.state & Gdk.ModifierType.CONTROL_MASK:
            mods = "ctrl+shift+" if event.state & Gdk.ModifierType.SHIFT_MASK else "ctrl+"
            print("key " + mods + Gdk.keyval_name(Gdk.keyval_to_lower(event.keyval)), flush=True)
        return False

    def clicked(*_):
        print("clicked", flush=True)
        return False

    if args.app_id:
        entry.connect("key-press-event", key)
    entry.connect("button-press-event", clicked)
    entry.connect("changed", changed)
    entry.connect("focus-in-event", focused)
    window.connect("destroy", Gtk.main_quit)
    if args.maximize:
        window.maximize()
    window.show_all()
    window.present()
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
