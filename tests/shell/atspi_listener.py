"""An AT-SPI listener, as a screen reader is one: started by the accessibility test after the
program, it registers for focus, active-descendant, children and text events and prints each
event as one JSON line on standard output ("ready" once it listens). A line "read" on standard
input makes it read every application's tree once, as a screen reader reads a page it comes
to ("read" is printed when done): WebKit reports changes inside a part of a page only once
someone has read that part."""
import json
import sys

import pyatspi
from gi.repository import GLib

EVENTS = (
    "object:state-changed:focused",
    "object:active-descendant-changed",
    "object:children-changed:add",
    "object:text-changed:insert",
)


def described(accessible):
    """Name, role, text and live attributes of an accessible, as far as they can be read."""
    out = {}
    if accessible is None:
        return out
    try:
        out["name"] = accessible.name
        out["role"] = accessible.getRoleName()
    except Exception:  # gone already
        return out
    try:
        text = accessible.queryText()
        out["text"] = text.getText(0, -1)
    except Exception:
        pass
    try:
        attributes = dict(a.split(":", 1) for a in accessible.getAttributes() if ":" in a)
        live = attributes.get("container-live") or attributes.get("live")
        if live:
            out["live"] = live
    except Exception:
        pass
    return out


def on_event(event):
    line = {"type": event.type, "detail1": event.detail1, "source": described(event.source)}
    if isinstance(event.any_data, pyatspi.Accessibility.Accessible):
        line["child"] = described(event.any_data)
    elif isinstance(event.any_data, str):
        line["data"] = event.any_data
    print(json.dumps(line), flush=True)


def read_tree(accessible, depth=0):
    try:
        count = accessible.childCount
        accessible.name
    except Exception:
        return
    if depth > 40:
        return
    for i in range(count):
        try:
            read_tree(accessible.getChildAtIndex(i), depth + 1)
        except Exception:
            pass


def on_input(channel, condition):
    line = sys.stdin.readline()
    if not line:
        pyatspi.Registry.stop()
        return False
    if line.strip() == "read":
        read_tree(pyatspi.Registry.getDesktop(0))
        print(json.dumps({"type": "read"}), flush=True)
    return True


def main():
    pyatspi.Registry.registerEventListener(on_event, *EVENTS)
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_input)
    print(json.dumps({"type": "ready"}), flush=True)
    pyatspi.Registry.start()


if __name__ == "__main__":
    sys.exit(main())
