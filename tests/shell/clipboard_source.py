"""Another program's copy, as a GTK 4 program makes it: one clipboard content offered under
several types at once (text/html beside the text, a file manager's lists of files).

    clipboard_source.py TYPE=@PATH...

Each TYPE is offered with the bytes of the file at PATH ("text/plain;charset=utf-8" also under
the X11 names GTK gives text). Prints "offered" once the clipboard is ours. Then:
- SIGUSR1: asks the clipboard manager to keep the content (as GTK programs do when they quit),
  prints "stored" or "not stored: …" and quits;
- SIGTERM: quits at once without asking, as a program that crashes or is killed.
"""
import os
import signal
import sys

import gi

gi.require_version("Gtk", "4.0")
gi.require_version("Gdk", "4.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    offers = []
    for arg in sys.argv[1:]:
        mime, _, value = arg.rpartition("=")
        with open(value[1:], "rb") as f:
            offers.append((mime, f.read()))

    Gtk.init()
    display = Gdk.Display.get_default()
    clipboard = display.get_clipboard()
    providers = [Gdk.ContentProvider.new_for_bytes(mime, GLib.Bytes.new(data)) for mime, data in offers]
    clipboard.set_content(Gdk.ContentProvider.new_union(providers))
    loop = GLib.MainLoop()

    def announce():
        print("offered", flush=True)
        return False

    # Ownership is taken at once, but the X server hears of it with the next flush.
    GLib.timeout_add(200, announce)

    def stored(source, result):
        try:
            source.store_finish(result)
            print("stored", flush=True)
        except GLib.Error as e:
            print(f"not stored: {e.message}", flush=True)
        loop.quit()

    def save_and_quit():
        clipboard.store_async(GLib.PRIORITY_DEFAULT, None, stored)
        return False

    def vanish():
        os._exit(0)

    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, save_and_quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, vanish)
    loop.run()


if __name__ == "__main__":
    sys.exit(main())
