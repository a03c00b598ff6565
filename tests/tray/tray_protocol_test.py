"""The tray icon's D-Bus protocol, as a tray host meets it: a stand-in StatusNotifierWatcher
takes the registration of a small program showing the icon (fennimar-tray-host) and reads and
drives the item and its dbusmenu. Runs under its own session bus (dbus-run-session) and Xvfb."""

import argparse
import json
import os
import subprocess
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tray_support import Child, Trayer, Watcher, Xvfb, pump, session_bus, shown_menu  # noqa: E402

HOST = None
NO_BUS = "unix:path=/nonexistent/fennimar-no-bus"
ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "icons", "com.fennimar.app.svg")


def entry(id, label, kind="item", checked=False, enabled=True):
    return {"id": id, "label": label, "kind": kind, "checked": checked, "enabled": enabled}


SEPARATOR = {"id": "", "label": "", "kind": "separator", "checked": False, "enabled": True}


def menu_with(clips, paused=False):
    menu = [entry("open", "Open Fennimar"), entry("quick", "Quick paste    Ctrl+Shift+V"),
            entry("pause", "Pause recording", "check", paused), SEPARATOR]
    menu += clips
    if clips:
        menu.append(SEPARATOR)
    menu.append(entry("quit", "Quit Fennimar"))
    return menu


def seen_form(menu):
    """What a host should show for a menu given to the icon."""
    shown = []
    for e in menu:
        if e["kind"] == "separator":
            shown.append({"kind": "separator"})
        elif e["kind"] == "check":
            shown.append({"label": e["label"], "kind": "check", "enabled": e["enabled"], "checked": e["checked"]})
        else:
            shown.append({"label": e["label"], "kind": "item", "enabled": e["enabled"]})
    return shown


class TrayProtocolTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xvfb = Xvfb()
        cls.bus = session_bus()

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.stop()

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.host = None
        self.watcher = Watcher(self.bus)
        self.trayer = None

    def tearDown(self):
        if self.host:
            self.host.stop()
        if self.watcher.owned:
            self.watcher.stop()
        if self.trayer:
            self.trayer.stop()

    def start_host(self, menu, data_home=None, bus=None):
        env = dict(os.environ, DISPLAY=self.xvfb.display, NO_AT_BRIDGE="1")
        if bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = bus
        env["XDG_DATA_HOME"] = data_home or os.path.join(self.tmp.name, "no-icons")
        self.host = Child([HOST], env, stdin=subprocess.PIPE)
        self.host.send("menu " + json.dumps(menu))
        self.host.expect("ready")

    def test_registers_with_id_title_tooltip_and_icon(self):
        self.watcher.start()
        self.start_host(menu_with([]))
        item = self.watcher.wait_for_registration()
        props = item.properties()
        self.assertEqual(props["Id"], "main")
        self.assertEqual(props["Title"], "Fennimar")
        self.assertEqual(props["Status"], "Active")
        self.assertEqual(props["ToolTip"][2], "Fennimar")
        # Not installed, the icon has no name in the theme (a host would draw "missing icon").
        self.assertEqual(props["IconName"], "")
        self.assertFalse(props["ItemIsMenu"])
        # The icon as pixmaps too, so it shows before the program is installed.
        sizes = {(w, h) for w, h, _ in props["IconPixmap"]}
        self.assertTrue({(22, 22), (32, 32), (64, 64)} <= sizes, sizes)
        for w, h, data in props["IconPixmap"]:
            self.assertEqual(len(data), w * h * 4)
        # ARGB in network order: the opaque middle pixel of the 32-pixel icon has alpha 255 first.
        w, h, data = next(p for p in props["IconPixmap"] if p[0] == 32)
        middle = (h // 2 * w + w // 2) * 4
        self.assertEqual(data[middle], 255)

    def test_paused_and_locked_each_have_their_own_icon_and_tooltip_at_every_size(self):
        self.watcher.start()
        self.start_host(menu_with([]))
        item = self.watcher.wait_for_registration()
        looks = {}
        for look in ("paused", "locked", "recording"):
            self.host.send(f"look {look}")
            self.host.expect("look set")
            props = item.properties()
            looks[look] = ({(w, h): bytes(data) for w, h, data in props["IconPixmap"]}, props["ToolTip"][2])
        recording, paused, locked = looks["recording"][0], looks["paused"][0], looks["locked"][0]
        self.assertEqual(recording.keys(), paused.keys())
        self.assertEqual(recording.keys(), locked.keys())
        for size in recording:
            self.assertEqual(len(paused[size]), len(recording[size]))
            self.assertNotEqual(paused[size], recording[size], f"paused at {size}")
            self.assertNotEqual(locked[size], recording[size], f"locked at {size}")
            self.assertNotEqual(locked[size], paused[size], f"locked and paused at {size}")
        self.assertEqual(looks["recording"][1], "Fennimar")
        self.assertIn("paused", looks["paused"][1])
        self.assertIn("locked", looks["locked"][1])

    def test_installed_the_icon_is_named_from_the_theme(self):
        data_home = os.path.join(self.tmp.name, "share")
        apps = os.path.join(data_home, "icons", "hicolor", "scalable", "apps")
        os.makedirs(apps)
        shutil.copy(ICON, apps)
        self.watcher.start()
        self.start_host(menu_with([]), data_home)
        props = self.watcher.wait_for_registration().properties()
        self.assertEqual(props["IconName"], "com.fennimar.app")
        self.assertTrue(props["IconPixmap"])

    def test_activate_is_a_left_click(self):
        self.watcher.start()
        self.start_host(menu_with([]))
        item = self.watcher.wait_for_registration()
        item.activate()
        self.host.expect("activate")
        self.assertNotIn("chosen open", self.host.seen)

    def test_layout_shows_the_menu_given(self):
        long_label = "x" * 48 + "\u2026"
        menus = {
            "no clips": menu_with([]),
            "clips, one locked, paused": menu_with(
                [entry("clip:9", "snake_case_name"), entry("clip:8", "Locked", enabled=False),
                 entry("clip:7", long_label)], paused=True),
        }
        self.watcher.start()
        self.start_host(menus["no clips"])
        item = self.watcher.wait_for_registration()
        for what, menu in menus.items():
            with self.subTest(what):
                self.host.send("menu " + json.dumps(menu))
                self.host.expect("menu set")
                pump(lambda: shown_menu(item.layout()[1]) == seen_form(menu), 20)
                self.assertEqual(shown_menu(item.layout()[1]), seen_form(menu))
        _, entries = item.layout()
        self.assertEqual(sum(e["type"] == "separator" for e in entries), 2)

    def test_each_entry_chosen_by_its_id(self):
        menu = menu_with([entry("clip:12", "hello"), entry("clip:11", "Locked", enabled=False)])
        self.watcher.start()
        self.start_host(menu)
        item = self.watcher.wait_for_registration()
        _, entries = item.layout()
        ids = [e["id"] for e in menu]
        for position, menu_entry in enumerate(menu):
            if menu_entry["kind"] == "separator" or not menu_entry["enabled"]:
                continue
            with self.subTest(menu_entry["id"]):
                item.click(entries[position]["id"])
                self.host.expect("chosen " + menu_entry["id"])
        # A disabled entry does nothing: the next line is the next enabled entry's.
        locked = entries[ids.index("clip:11")]["id"]
        item.click(locked)
        item.click(entries[ids.index("open")]["id"])
        self.host.expect("chosen open")
        self.assertNotIn("chosen clip:11", self.host.seen)

    def test_a_new_menu_is_a_new_layout_revision(self):
        self.watcher.start()
        self.start_host(menu_with([]))
        item = self.watcher.wait_for_registration()
        before, _ = item.layout()
        new_menu = menu_with([entry("clip:1", "fresh copy")], paused=True)
        self.host.send("menu " + json.dumps(new_menu))
        self.assertTrue(pump(lambda: item.layout_updates, 20), "no LayoutUpdated")
        after, entries = item.layout()
        self.assertGreater(after, before)
        self.assertEqual(shown_menu(entries), seen_form(new_menu))

    def test_a_watcher_that_comes_later_gets_the_item(self):
        self.start_host(menu_with([]))
        time.sleep(0.5)  # the program settles without a tray host first
        self.watcher.start()
        item = self.watcher.wait_for_registration()
        self.assertEqual(item.properties()["Id"], "main")
        # A tray host that restarts gets it again.
        self.watcher.stop()
        self.watcher.start()
        self.watcher.wait_for_registration(count=2)

    def test_without_a_watcher_the_icon_docks_in_an_x11_tray(self):
        self.trayer = Trayer(self.xvfb.display)
        self.start_host(menu_with([]))
        icon = pump(lambda: self.trayer.docked("fennimar"), 30)
        self.assertTrue(icon, "the XEmbed icon did not dock in trayer")
        # A left click shows the main window; it acts on the button's release.
        env = dict(os.environ, DISPLAY=self.xvfb.display)
        subprocess.run(["xdotool", "mousemove", "--window", icon, "5", "5", "click", "1"], env=env, check=True)
        self.host.expect("activate")
        # A watcher that appears takes the icon over: the XEmbed icon leaves the tray.
        self.watcher.start()
        self.watcher.wait_for_registration()
        self.assertTrue(pump(lambda: not self.trayer.docked("fennimar"), 30), "the XEmbed icon stayed docked")
        # When it goes away again, the XEmbed icon comes back.
        self.watcher.stop()
        self.assertTrue(pump(lambda: self.trayer.docked("fennimar"), 30), "the XEmbed icon did not come back")

    def test_without_a_session_bus_the_icon_docks_in_an_x11_tray(self):
        self.trayer = Trayer(self.xvfb.display)
        self.start_host(menu_with([]), bus=NO_BUS)
        self.assertTrue(pump(lambda: self.trayer.docked("fennimar"), 30), "the XEmbed icon did not dock")

    def test_without_a_session_bus_or_x11_no_tray_can_be_built(self):
        runtime = os.path.join(self.tmp.name, "runtime")
        os.mkdir(runtime, 0o700)
        display = f":{200 + os.getpid() % 500}"
        # A GTK display that is not X11, with no web port.
        broadway = subprocess.Popen(["broadwayd", "--port", "0", display], env=dict(os.environ, XDG_RUNTIME_DIR=runtime),
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(broadway.stdout.close)
        self.addCleanup(broadway.wait, 10)
        self.addCleanup(broadway.terminate)
        self.assertIn("Listening on", broadway.stdout.readline(), "broadwayd did not start")
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, GDK_BACKEND="broadway", BROADWAY_DISPLAY=display,
                   DBUS_SESSION_BUS_ADDRESS=NO_BUS, NO_AT_BRIDGE="1")
        result = subprocess.run([HOST], input="menu " + json.dumps(menu_with([])) + "\n", env=env,
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertTrue(result.stdout.startswith("failed No tray icon can be shown"), result.stdout)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    args, rest = parser.parse_known_args()
    HOST = args.host
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
