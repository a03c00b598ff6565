"""The tray icon of the real desktop program, as a tray host meets it: a stand-in
StatusNotifierWatcher (tray_support.py) takes the program's registration, reads its menu with
GetLayout and chooses entries with Event, on a private X11 desktop with its own session bus
(tests/shell/desktop.py). What the entries do is checked where the user would see it: the main
window mapped, the clipboard read back with xclip, the stored settings, the exit code.

    tray_e2e_test.py --binary build/src/app/shell/test/fennimar [unittest arguments]
"""
import argparse
import hashlib
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "shell"))
from desktop import Desktop, Program, have_xvfb, log_files, wait_for  # noqa: E402
from tray_support import Gio, Trayer, Watcher, pump, shown_menu  # noqa: E402

BINARY = None
MAIN = "Fennimar"


def item_labels(entries):
    return [e.get("label", "---") if e["type"] != "separator" else "---" for e in entries]


@unittest.skipUnless(have_xvfb(), "Xvfb is not installed")
class TrayIconTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(1280, 800)
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        cls.bus = Gio.DBusConnection.new_for_address_sync(cls.desktop.bus_address, flags, None, None)

    @classmethod
    def tearDownClass(cls):
        cls.bus.close_sync(None)
        cls.desktop.close()

    def setUp(self):
        # An empty clipboard, which the program does not record, so that no test starts with the
        # clip another test copied.
        self.desktop.set_clipboard("")
        self.programs = []
        self.watcher = Watcher(self.bus)
        self.trayer = None

    def tearDown(self):
        for program in self.programs:
            program.stop()
        if self.watcher.owned:
            self.watcher.stop()
        if self.trayer:
            self.trayer.stop()

    def start(self, *args, watcher=True, home=None):
        if watcher and not self.watcher.owned:
            self.watcher.start()
        program = Program(self.desktop, BINARY, args, home=home)
        self.programs.append(program)
        return program

    def registered(self, count=1):
        try:
            return self.watcher.wait_for_registration(count, timeout=60)
        except AssertionError as error:
            raise AssertionError(f"{error}\n{self.programs[-1].state()}" if self.programs else str(error)) from None

    def layout_when(self, item, check, what, timeout=20):
        """The layout's entries once `check(entries)` holds."""
        found = []

        def holds():
            _, entries = item.layout()
            found[:] = entries
            return check(entries)
        if not pump(holds, timeout):
            raise AssertionError(f"the menu never showed {what}; last: {item_labels(found)}")
        return found

    def entry_id(self, entries, label):
        return next(e["id"] for e in entries if e.get("label") == label)

    def seed_history(self, home, texts):
        """Starts the program once so that it makes its database, then writes `texts` as clips
        straight into it, the last one the most recently used."""
        program = self.start("--hidden", home=home)
        program.wait_ready()
        program.stop()
        self.programs.remove(program)
        self.watcher.stop()
        db = sqlite3.connect(os.path.join(program.data_dir, "fennimar.db"))
        # Recent times (the program's retention runs on the real clock), a second apart.
        now = int(time.time() * 1000)
        for i, text in enumerate(texts):
            at = now - (len(texts) - i) * 1000
            db.execute("INSERT INTO clips (kind, text, preview, bytes, hash, created_at, used_at) VALUES (?,?,?,?,?,?,?)",
                       ("text", text, text, len(text.encode()), hashlib.sha256(text.encode()).hexdigest(), at, at))
        db.commit()
        db.close()
        self.watcher = Watcher(self.bus)

    # --- the icon ---

    def test_registers_as_main_with_title_tooltip_and_icon_and_activate_shows_the_main_window(self):
        program = self.start("--hidden")
        item = self.registered()
        props = item.properties()
        self.assertEqual((props["Id"], props["Title"], props["ToolTip"][2]), ("main", "Fennimar", "Fennimar"))
        # Not installed here: the icon comes as pixmaps only.
        self.assertEqual(props["IconName"], "")
        self.assertTrue(props["IconPixmap"])
        self.assertFalse(props["ItemIsMenu"])
        program.wait_ready()
        self.assertFalse(program.viewable(MAIN))
        item.activate()
        wait_for(lambda: program.viewable(MAIN), 20, "the main window to map after Activate")

    def test_a_watcher_that_appears_later_gets_the_registration(self):
        program = self.start("--hidden", watcher=False)
        program.wait_ready()
        self.watcher.start()
        item = self.registered()
        self.assertEqual(item.properties()["Id"], "main")

    # --- the menu ---

    def test_menu_without_clips_has_one_separator(self):
        program = self.start("--hidden")
        item = self.registered()
        shortcut = program.call("app_info")["settings"]["shortcut"]
        entries = self.layout_when(item, lambda e: len(e) == 5, "five entries")
        self.assertEqual(shown_menu(entries), [
            {"label": "Open Fennimar", "kind": "item", "enabled": True},
            {"label": "Quick paste    " + shortcut, "kind": "item", "enabled": True},
            {"label": "Pause recording", "kind": "check", "enabled": True, "checked": False},
            {"kind": "separator"},
            {"label": "Quit Fennimar", "kind": "item", "enabled": True},
        ])

    def test_menu_lists_the_six_newest_clips_with_long_previews_cut(self):
        home = tempfile.mkdtemp(prefix="seven-clips-", dir=self.desktop.tmp)
        exact = "e" * 48
        long = "L" * 49
        texts = ["oldest clip", "second", "third", "fourth", "with_under_scores", exact, long]
        self.seed_history(home, texts)
        self.start("--hidden", home=home)
        item = self.registered()
        entries = self.layout_when(item, lambda e: len(e) == 12, "six clip entries")
        self.assertEqual(item_labels(entries), [
            "Open Fennimar", entries[1]["label"], "Pause recording", "---",
            "L" * 48 + "\u2026", exact, "with_under_scores", "fourth", "third", "second", "---", "Quit Fennimar"])

    def test_locked_vault_lists_its_clips_as_locked_and_disabled(self):
        program = self.start("--hidden")
        item = self.registered()
        program.wait_ready()
        self.desktop.set_clipboard("a secret-free note")
        self.layout_when(item, lambda e: any(x.get("label") == "a secret-free note" for x in e), "the copied clip")
        program.call("vault_enable", {"passphrase": "correct horse"}, timeout=120)
        program.call("vault_lock", timeout=60)
        entries = self.layout_when(item, lambda e: any(x.get("label") == "Locked" for x in e), "a locked entry")
        locked = [e for e in entries if e.get("label") == "Locked"]
        self.assertEqual(len(locked), 1)
        self.assertFalse(locked[0]["enabled"])

    # --- the entries ---

    def test_pause_recording_pauses_and_shows_checked(self):
        program = self.start("--hidden")
        item = self.registered()
        program.wait_ready()
        # Count "state-changed" in the main page, as its recording button hears it.
        program.js("window.__stateChanged = 0; const deliver = window.__fennimarEvent;"
                   "window.__fennimarEvent = (name, payload) => {"
                   " if (name === 'state-changed') window.__stateChanged += 1; deliver(name, payload); };"
                   "return true;")
        entries = self.layout_when(item, lambda e: len(e) >= 5, "the menu")
        item.click(self.entry_id(entries, "Pause recording"))
        wait_for(lambda: program.call("app_info")["settings"]["paused"] is True, 20, "app_info to report paused")
        wait_for(lambda: program.js("return window.__stateChanged") > 0, 20, "state-changed in the main page")
        self.assertTrue(stored_settings(program)["paused"])
        self.layout_when(item, lambda e: any(x.get("label") == "Pause recording" and x.get("toggle-state") == 1
                                             for x in e), "Pause recording checked")
        # And back.
        entries = self.layout_when(item, lambda e: len(e) >= 5, "the menu")
        item.click(self.entry_id(entries, "Pause recording"))
        wait_for(lambda: program.call("app_info")["settings"]["paused"] is False, 20, "app_info to report running")
        self.assertFalse(stored_settings(program)["paused"])

    def test_a_copy_shows_in_the_menu_and_choosing_a_clip_copies_it(self):
        program = self.start("--hidden")
        item = self.registered()
        program.wait_ready()
        before, _ = item.layout()
        updates = len(item.layout_updates)
        copied = time.monotonic()
        self.desktop.set_clipboard("first copy")
        pump(lambda: len(item.layout_updates) > updates, 20)
        entries = self.layout_when(item, lambda e: len(e) > 3 and e[4].get("label") == "first copy",
                                   "the new clip on top")
        seen_after = time.monotonic() - copied
        after, _ = item.layout()
        self.assertGreater(after, before)
        print(f"\n  copy to menu: {seen_after * 1000:.0f} ms (the watcher polls every 450 ms)", file=sys.stderr)
        self.desktop.set_clipboard("second copy")
        entries = self.layout_when(item, lambda e: len(e) > 3 and e[4].get("label") == "second copy",
                                   "the second clip on top")
        # Choosing the older clip puts its text on the clipboard, and pastes nothing.
        item.click(self.entry_id(entries, "first copy"))
        wait_for(lambda: self.desktop.clipboard() == "first copy", 20, "the clip on the clipboard")
        self.assertFalse(program.viewable("Fennimar quick paste"))

    def test_quit_ends_the_program_with_exit_code_0(self):
        program = self.start("--hidden")
        item = self.registered()
        program.wait_ready()
        entries = self.layout_when(item, lambda e: len(e) >= 5, "the menu")
        item.click(self.entry_id(entries, "Quit Fennimar"))
        self.assertEqual(program.process.wait(30), 0)
        # The store was closed: its log was folded into the database and removed.
        self.assertEqual(log_files(program.data_dir), [])

    def test_without_a_watcher_the_icon_docks_in_an_x11_tray(self):
        self.trayer = Trayer(self.desktop.display)
        program = self.start("--hidden", watcher=False)
        icon = pump(lambda: self.trayer.docked("fennimar"), 60)
        self.assertTrue(icon, "the XEmbed icon did not dock in trayer")
        program.wait_ready()
        # The icon's window does not pass for the main window "Fennimar".
        self.assertNotEqual(program.main_window(), int(icon, 16))
        # A click lost to a pointer grab left by an earlier program (a menu closing) is repeated; a
        # left click only ever shows the main window, so a second one changes nothing. GTK may
        # dock the icon again in a new window while the tray settles, so each try looks it up.
        def clicked_and_shown():
            docked = self.trayer.docked("fennimar")
            if docked:
                self.desktop.run("xdotool", "mousemove", "--window", docked, "5", "5", "click", "1")
            return pump(lambda: program.viewable(MAIN), 5)
        wait_for(clicked_and_shown, 30, "the main window to map after a left click")
        self.watcher.start()
        self.registered()
        self.assertTrue(pump(lambda: not self.trayer.docked("fennimar"), 20), "the XEmbed icon stayed docked")

    @unittest.skipUnless(shutil.which("gtk-sni-tray-standalone"), "gtk-sni-tray-standalone is not installed")
    def test_a_real_tray_host_shows_the_icon_and_its_clicks_reach_the_program(self):
        # gtk-sni-tray (Debian's haskell-gtk-sni-tray-utils): a StatusNotifierItem bar with its own
        # watcher, which draws the icon from its pixmaps and the menu with libdbusmenu-gtk.
        host = subprocess.Popen(["gtk-sni-tray-standalone", "--top", "--end", "--watcher", "--size", "32"],
                                env=self.desktop.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(host.wait, 10)
        self.addCleanup(host.terminate)

        def host_windows():
            return set(self.desktop.run("xdotool", "search", "--onlyvisible", "--pid", str(host.pid)).stdout.split())
        bars = wait_for(host_windows, 30, "the tray bar")
        program = self.start("--hidden", watcher=False)
        program.wait_ready()
        # The icon sits at the bar's end: the top right corner of the screen.
        x, y = self.desktop.width - 16, 16
        self.desktop.run("xdotool", "mousemove", str(x), str(y), "click", "1")
        wait_for(lambda: program.viewable(MAIN), 30, "the main window to map after a left click on the icon")
        self.desktop.run("xdotool", "mousemove", str(x), str(y), "click", "3")
        wait_for(lambda: host_windows() - bars, 20, "the host to open the menu on a right click")
        # The open menu holds the pointer until it closes.
        self.desktop.run("xdotool", "key", "Escape")
        wait_for(lambda: not (host_windows() - bars), 20, "the menu to close")


def stored_settings(program):
    import json
    db = sqlite3.connect(os.path.join(program.data_dir, "fennimar.db"))
    try:
        row = db.execute("SELECT value FROM settings WHERE key = 'settings'").fetchone()
    finally:
        db.close()
    return json.loads(row[0])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    args, rest = parser.parse_known_args()
    BINARY = os.path.abspath(args.binary)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
