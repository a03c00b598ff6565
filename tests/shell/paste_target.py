"""A small window with a text field: the program in front that a quick paste pastes into.

Prints the field's text on every change (one JSON string a line) and "focused" when the
field has the keyboard focus.
"""
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402


def main():
    window = Gtk.Window(title="Paste target")
    window.set_default_size(400, 80)
    entry = Gtk.Entry()
    window.add(entry)

    def changed(field):
        print(json.dumps(field.get_text()), flush=True)

    def focused(*_):
        print("focused", flush=True)
        return False

    entry.connect("changed", changed)
    entry.connect("focus-in-event", focused)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    window.present()
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
