"""Keys typed into a GNOME Shell session through mutter's remote-desktop interface, for the tests.

Runs as the session's user on its bus, reads one command a line on standard input and answers
"ok" (or "error: ...") on standard output:

    keys Control_L Alt_L v     presses the keys in order, then lets them go in reverse order
    type some text             types each character on its own
    move X Y HEIGHT            moves the pointer to X, Y on a screen HEIGHT pixels high, by relative
                               motions (absolute ones need a screen-cast stream) from the bottom
                               left corner, where nothing reacts to the pointer passing by
    click                      clicks the left button

One remote-desktop session serves every command: the first key of a new session can be lost, so
it starts with a lone Shift.
"""
import sys
import time

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gio, GLib  # noqa: E402

BUS_NAME = "org.gnome.Mutter.RemoteDesktop"
BTN_LEFT = 0x110


def call(bus, path, interface, method, args=None, reply=None):
    return bus.call_sync(BUS_NAME, path, interface, method, args, GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, 5000, None)


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    session = call(bus, "/org/gnome/Mutter/RemoteDesktop", BUS_NAME, "CreateSession", None, "(o)").unpack()[0]
    interface = BUS_NAME + ".Session"
    call(bus, session, interface, "Start")

    def key(keysym, pressed):
        call(bus, session, interface, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, pressed)))

    def tap(names):
        syms = []
        for name in names:
            sym = Gdk.keyval_from_name(name)
            if sym in (0, 0xFFFFFF):
                raise ValueError(f"unknown key {name}")
            syms.append(sym)
        for sym in syms:
            key(sym, True)
            time.sleep(0.02)
        for sym in reversed(syms):
            key(sym, False)
            time.sleep(0.02)

    shift = Gdk.keyval_from_name("Shift_L")
    key(shift, True)
    time.sleep(0.05)
    key(shift, False)
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        try:
            if words[0] == "keys":
                tap(words[1:])
            elif words[0] == "type":
                for char in line.rstrip("\n").split(" ", 1)[1]:
                    sym = Gdk.unicode_to_keyval(ord(char))
                    key(sym, True)
                    time.sleep(0.02)
                    key(sym, False)
                    time.sleep(0.02)
            elif words[0] == "move":
                # Into the corner first, where the pointer stops.
                call(bus, session, interface, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (-100000.0, 100000.0)))
                bottom = float(words[3]) - 1
                call(bus, session, interface, "NotifyPointerMotionRelative",
                     GLib.Variant("(dd)", (float(words[1]), float(words[2]) - bottom)))
            elif words[0] == "click":
                for pressed in (True, False):
                    call(bus, session, interface, "NotifyPointerButton", GLib.Variant("(ib)", (BTN_LEFT, pressed)))
                    time.sleep(0.05)
            else:
                raise ValueError(f"unknown command {words[0]}")
            print("ok", flush=True)
        except Exception as error:  # reported to the test, which fails on it
            print(f"error: {error}", flush=True)
    call(bus, session, interface, "Stop")


if __name__ == "__main__":
    sys.exit(main())
