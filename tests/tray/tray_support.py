"""Shared pieces of the tray icon's tests: an X server, a stand-in StatusNotifierWatcher on the
session bus (it records registrations and calls the item's and its menu's methods), and a
child process whose output lines are read while the GLib main context runs."""

import os
import queue
import subprocess
import threading
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_PATH = "/StatusNotifierItem"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"

WATCHER_XML = """<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>"""


def pump(until, timeout=10.0):
    """Runs the default main context until `until()` is true; returns its last value."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + timeout
    while True:
        while context.pending():
            context.iteration(False)
        value = until()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.01)


def session_bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


class Xvfb:
    """An X server of our own for the test."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start (scripts/install-deps installs it)")
        self.display = ":" + number

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


class Child:
    """A child process whose standard output is read line by line in the background."""

    def __init__(self, argv, env, stdin=subprocess.DEVNULL):
        self.process = subprocess.Popen(argv, env=env, stdin=stdin, stdout=subprocess.PIPE,
                                        stderr=None, text=True, bufsize=1)
        self.lines = queue.Queue()
        self.seen = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def expect(self, wanted, timeout=10.0):
        """Waits (running the main context) for the next output line equal to `wanted`; lines
        before it are kept in `seen`."""
        def found():
            while True:
                try:
                    line = self.lines.get_nowait()
                except queue.Empty:
                    return False
                self.seen.append(line)
                if line == wanted:
                    return True
        if not pump(found, timeout):
            raise AssertionError(f"no line {wanted!r} within {timeout}s; saw {self.seen!r}")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.reader.join(5)
        for stream in (self.process.stdin, self.process.stdout):
            if stream:
                stream.close()


class Watcher:
    """A stand-in org.kde.StatusNotifierWatcher: records every registration with its sender."""

    def __init__(self, bus):
        self.bus = bus
        self.registrations = []  # (sender, service)
        self.own_id = 0
        self.object_id = 0
        self.owned = False

    def start(self):
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self.object_id = self.bus.register_object(WATCHER_PATH, info, self._method_call, self._get_property, None)
        self.own_id = Gio.bus_own_name_on_connection(
            self.bus, WATCHER_NAME, Gio.BusNameOwnerFlags.NONE, self._acquired, None)
        if not pump(lambda: self.owned):
            raise AssertionError("the stand-in watcher did not get its name")

    def stop(self):
        Gio.bus_unown_name(self.own_id)
        self.bus.unregister_object(self.object_id)
        self.owned = False
        pump(lambda: not name_has_owner(self.bus, WATCHER_NAME))

    def _acquired(self, _bus, _name):
        self.owned = True

    def _method_call(self, bus, sender, _path, _interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            service = parameters.unpack()[0]
            self.registrations.append((sender, service))
            bus.emit_signal(None, WATCHER_PATH, WATCHER_NAME, "StatusNotifierItemRegistered",
                            GLib.Variant("(s)", (service,)))
        invocation.return_value(None)

    def _get_property(self, _bus, _sender, _path, _interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [service for _, service in self.registrations])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def wait_for_registration(self, count=1, timeout=10.0):
        if not pump(lambda: len(self.registrations) >= count, timeout):
            raise AssertionError(f"{len(self.registrations)} registrations, wanted {count}")
        sender, service = self.registrations[count - 1]
        # A service is the item's bus name (its path the usual one) or the item's path on the sender.
        if service.startswith("/"):
            return Item(self.bus, sender, service)
        return Item(self.bus, service, ITEM_PATH)


class Trayer:
    """trayer, an XEmbed system tray (a panel on the top edge), as the tray of a plain X11 desktop."""

    def __init__(self, display):
        env = dict(os.environ, DISPLAY=display)
        self.env = env
        self.process = subprocess.Popen(
            ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # A minute: on a machine busy with other tests trayer can take well over ten seconds.
        self.panel = pump(self._find_panel, 60)
        if not self.panel:
            code = self.process.poll()
            state = "still running" if code is None else f"ended with {code}"
            raise AssertionError(f"trayer did not show its panel ({state}; scripts/install-deps installs it)")

    def _find_panel(self):
        for line in self._tree("-root").splitlines():
            if '("panel" "trayer")' in line:
                return line.split()[0]
        return None

    def _tree(self, *window):
        result = subprocess.run(["xwininfo", "-tree", *window], env=self.env, capture_output=True, text=True)
        return result.stdout

    def docked(self, wm_class):
        """The id of the docked icon window of that WM_CLASS, or None."""
        for line in self._tree("-id", self.panel).splitlines():
            if f'("{wm_class}" ' in line:
                return line.split()[0]
        return None

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


def name_has_owner(bus, name):
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "NameHasOwner", GLib.Variant("(s)", (name,)), GLib.VariantType("(b)"),
                          Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


class Item:
    """A registered StatusNotifierItem as a tray host sees it."""

    def __init__(self, bus, name, path):
        self.bus, self.name, self.path = bus, name, path
        self.layout_updates = []
        self.bus.signal_subscribe(name, MENU_INTERFACE, "LayoutUpdated", None, None,
                                  Gio.DBusSignalFlags.NONE, self._layout_updated)

    def _layout_updated(self, _bus, _sender, _path, _interface, _signal, parameters):
        self.layout_updates.append(parameters.unpack())

    def call(self, interface, path, method, args=None, signature=None):
        reply = self.bus.call_sync(self.name, path, interface, method, args,
                                   GLib.VariantType(signature) if signature else None,
                                   Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack() if reply else None

    def properties(self):
        return self.call("org.freedesktop.DBus.Properties", self.path, "GetAll",
                         GLib.Variant("(s)", (ITEM_INTERFACE,)), "(a{sv})")[0]

    def activate(self):
        self.call(ITEM_INTERFACE, self.path, "Activate", GLib.Variant("(ii)", (10, 10)))

    def menu_path(self):
        return self.properties()["Menu"]

    def layout(self):
        """(revision, [entry]) with each entry a dict: id (the dbusmenu item id), type, label
        (underscores undone), enabled, toggle-type and toggle-state where set."""
        revision, (_root_id, _root_props, children) = self.call(
            MENU_INTERFACE, self.menu_path(), "GetLayout", GLib.Variant("(iias)", (0, -1, [])),
            "(u(ia{sv}av))")
        entries = []
        for child_id, props, _children in children:
            entry = {"id": child_id, "type": props.get("type", "standard"),
                     "enabled": props.get("enabled", True), "visible": props.get("visible", True)}
            if "label" in props:
                entry["label"] = props["label"].replace("__", "\0").replace("_", "").replace("\0", "_")
            if "toggle-type" in props:
                entry["toggle-type"] = props["toggle-type"]
                entry["toggle-state"] = props.get("toggle-state", -1)
            entries.append(entry)
        return revision, entries

    def click(self, item_id):
        self.call(MENU_INTERFACE, self.menu_path(), "Event",
                  GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)))


def shown_menu(entries):
    """A layout's entries in the form tray_menu_json writes, without ids: what a user sees."""
    shown = []
    for e in entries:
        if e["type"] == "separator":
            shown.append({"kind": "separator"})
            continue
        entry = {"label": e["label"], "kind": "check" if e.get("toggle-type") == "checkmark" else "item",
                 "enabled": e["enabled"]}
        if entry["kind"] == "check":
            entry["checked"] = e["toggle-state"] == 1
        shown.append(entry)
    return shown
