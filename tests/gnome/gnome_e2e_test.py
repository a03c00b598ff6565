"""End-to-end tests of the desktop program `fennimar` in a GNOME Shell session on Wayland.

Headless gnome-shell with Xwayland (gnome_session.py), started here as an unprivileged user, with
Fennimar's shell extension installed and enabled before the shell starts; the program runs as
it does on GNOME, through Xwayland. Keys go through mutter's remote-desktop interface, copies
come from a small GTK window on Wayland (copier.py), the paste targets are GTK text fields on
Wayland and on Xwayland. The history is read from the program's database. Screenshots go to the
artifacts folder.

    gnome_e2e_test.py --binary build/src/app/shell/test/fennimar --extension build/gnome-shell-extension/legacy/fennimar@fennimar.com
"""
import json
import os
import shutil
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from gnome_session import EXTENSION_UUID, GnomeSession, WaylandProgram, have_gnome_shell, wait_for  # noqa: E402
from compositor_session import PrintingWindow, SessionTestCase, database_rows, options, run  # noqa: E402

BINARY = EXTENSION = ARTIFACTS = None
PASTE_TARGET = os.path.join(HERE, "..", "shell", "paste_target.py")
COPIER = os.path.join(HERE, "copier.py")
REMOTE_INPUT = os.path.join(HERE, "remote_input.py")


def enter_hint(program):
    """What the quick window's foot says Enter does ("↵ paste" or "↵ copy")."""
    return program.js("return document.querySelector('[data-testid=quick-foot] .quick-hint').textContent.trim()",
                      "quick", 5)


def clips(program):
    """The history as (id, text, source), oldest first, read from the database."""
    return database_rows(program, "SELECT id, text, source FROM clips ORDER BY id")


class Window(PrintingWindow):
    """A GTK window of the tests' own (a paste target or the copier), on Wayland or on Xwayland;
    reads what it prints."""

    def __init__(self, session, script, x11=False, args=(), python="/usr/bin/python3"):
        env = {"GDK_BACKEND": "x11" if x11 else "wayland"}
        super().__init__(session.start(python, script, *args, x11=True, env=env, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True),
                         os.path.basename(script))

    def copy(self, text):
        copied = self.read().count("copied")
        self.process.stdin.write(json.dumps(text) + "\n")
        self.process.stdin.flush()
        wait_for(lambda: self.read().count("copied") > copied, 10, "the copier to copy")


@unittest.skipUnless(have_gnome_shell(), "gnome-shell, gnome-screenshot, gsettings or Xwayland is not installed")
class GnomeWithExtensionTest(SessionTestCase):
    """One GNOME session with the extension: the shortcut, pastes, sources and the top bar icon."""

    @classmethod
    def setUpClass(cls):
        binaries = {"fennimar": BINARY, "target": PASTE_TARGET, "copier": COPIER, "remote": REMOTE_INPUT}
        cls.share_session(GnomeSession(binaries, extension=EXTENSION), cls.open_program)

    @classmethod
    def open_program(cls):
        cls.program = WaylandProgram(cls.session, ["--hidden"], x11=True)
        cls.program.wait_loaded()
        wait_for(lambda: cls.program.call("app_info").get("gnome", {}).get("keybinding"), 30,
                 "the extension to bind the shortcut")
        desktop = cls.program.call("app_info")["desktop"]
        assert (desktop["name"], desktop["paste"], desktop["shortcut"], desktop["shortcutHow"]) == \
            ("gnome", True, "Ctrl+Alt+V", "gnome-extension"), desktop

    def window(self, script, **kwargs):
        window = Window(self.session, script, **kwargs)
        self.started.append(window)
        return window

    def copy_and_wait(self, text, copier=None):
        copier = copier or self.window(self.session.bin["copier"])
        copier.copy(text)
        wait_for(lambda: text in [c[1] for c in clips(self.program)], 30, f"{text!r} in the history")
        return copier

    def quick_paste(self, x11):
        program = self.program
        wanted = f"pasted-{'x' if x11 else 'w'}-{time.monotonic_ns()}"
        copier = self.copy_and_wait(wanted)
        self.copy_and_wait("another clip", copier)
        copier.close()
        target = self.window(self.session.bin["target"], x11=x11)
        focused = target.focus_count()
        self.session.keys("Control_L", "Alt_L", "v")
        # With the keyboard: over a Wayland window too, the shell gives the quick window the focus.
        wait_for(lambda: program.windows()["quick"]["active"], 10, "the quick window with the keyboard")
        wait_for(lambda: "another clip" in program.page_text("quick"), 10, "the list in the quick window")
        self.assertEqual(enter_hint(program), "↵ paste")
        time.sleep(0.5)
        self.shot(f"quick-{'x11' if x11 else 'wayland'}.png")
        # Typing filters the list, Enter pastes the one chosen.
        self.session.type(wanted[:9])
        wait_for(lambda: "another clip" not in program.page_text("quick"), 10, "the list filtered")
        self.session.keys("Return")
        wait_for(lambda: target.text() == wanted, 10, "the clip pasted into the text field")
        self.assertFalse(program.windows()["quick"]["visible"])
        wait_for(lambda: target.focus_count() > focused, 30, "the text field to have the focus again")
        self.shot(f"pasted-{'x11' if x11 else 'wayland'}.png")

    def test_shortcut_opens_the_quick_window_and_enter_pastes_into_a_wayland_window(self):
        self.quick_paste(x11=False)

    def test_shortcut_opens_the_quick_window_and_enter_pastes_into_an_x11_window(self):
        self.quick_paste(x11=True)


    def test_a_copy_in_a_wayland_app_is_stored_with_that_app_as_its_source(self):
        text = f"sourced-{time.monotonic_ns()}"
        self.copy_and_wait(text)
        sources = {c[1]: c[2] for c in clips(self.program)}
        # The copier is Python's executable, named as on X11 by the file the process runs.
        self.assertTrue(sources[text].startswith("python3"), sources[text])

    def test_a_copy_from_an_excluded_program_is_not_recorded(self):
        # A program named like a password manager on the default excluded list.
        keeper = os.path.join(self.session.bin_dir, "keepassxc")
        if not os.path.exists(keeper):
            shutil.copy(os.path.realpath("/usr/bin/python3"), keeper)
        secret = f"secret-{time.monotonic_ns()}"
        self.window(self.session.bin["copier"], python=keeper).copy(secret)
        # A copy after it from another program is recorded: by then the secret was seen and left out.
        after = f"after-the-secret-{time.monotonic_ns()}"
        self.copy_and_wait(after)
        self.assertNotIn(secret, [c[1] for c in clips(self.program)])

    def test_changing_the_shortcut_rebinds_at_once(self):
        program = self.program
        target = self.window(self.session.bin["target"])
        settings = program.call("app_info")["settings"]
        program.call("save_settings", {"settings": {**settings, "shortcut": "Ctrl+Alt+B"}})
        try:
            self.session.keys("Control_L", "Alt_L", "b")
            wait_for(lambda: program.windows()["quick"]["visible"], 10, "the quick window on the new shortcut")
            self.shot("rebound.png")
            self.session.keys("Escape")
            wait_for(lambda: not program.windows()["quick"]["visible"], 10, "the quick window to close")
            # The old one is let go: it reaches the window in front.
            self.session.keys("Control_L", "Alt_L", "v")
            time.sleep(1.5)
            self.assertFalse(program.windows()["quick"]["visible"])
        finally:
            program.call("save_settings", {"settings": {**settings}})
        self.assertTrue(target.process.poll() is None)

    def test_terminals_and_the_users_apps_get_ctrl_shift_v_by_their_app_id(self):
        program = self.program
        settings = program.call("app_info")["settings"]
        self.copy_and_wait(f"for a terminal {time.monotonic_ns()}").close()
        program.call("save_settings", {"settings": {**settings, "ctrlShiftVApps": ["Sample-Terminal"]}})
        try:
            # A terminal known already (GNOME's Console), then an app on the user's list.
            for app_id in ("org.gnome.Console", "sample-terminal"):
                target = self.window(self.session.bin["target"], args=("--app-id", app_id))
                self.session.keys("Control_L", "Alt_L", "v")
                wait_for(lambda: program.windows()["quick"]["active"], 10, "the quick window with the keyboard")
                self.session.keys("Return")
                wait_for(lambda: "key ctrl+shift+v" in target.read(), 10, f"Ctrl+Shift+V in {app_id}")
                self.assertNotIn("key ctrl+v", target.read())
                target.close()
        finally:
            program.call("save_settings", {"settings": settings})

    def test_disabling_the_extension_undoes_its_binding_and_enabling_it_binds_again(self):
        program = self.program
        target = self.window(self.session.bin["target"])

        def gnome():
            return program.call("app_info")["gnome"]
        self.session.run("gnome-extensions", "disable", EXTENSION_UUID, check=True)
        wait_for(lambda: gnome()["extension"] == "disabled" and not gnome()["paste"], 10, "the extension to go")
        # Its key is let go with it: Ctrl+Alt+V reaches the Wayland window, not the program.
        self.session.keys("Control_L", "Alt_L", "v")
        time.sleep(1.5)
        self.assertFalse(program.windows()["quick"]["visible"])
        self.session.run("gnome-extensions", "enable", EXTENSION_UUID, check=True)
        wait_for(lambda: gnome()["paste"] and gnome()["keybinding"], 10, "the extension to bind the shortcut again")
        self.session.keys("Control_L", "Alt_L", "v")
        wait_for(lambda: program.windows()["quick"]["visible"], 10, "the quick window")
        self.session.keys("Escape")
        wait_for(lambda: not program.windows()["quick"]["visible"], 10, "the quick window to close")
        self.assertEqual(target.text(), "")

    def top_bar_icon(self):
        """Where the extension's icon is: the first thing drawn in the right half of the top bar
        (it goes first in the right-hand box; the clock is in the middle)."""
        gi_require()
        from gi.repository import GdkPixbuf
        # The remote-desktop session that clicks puts an indicator of its own beside ours: there first.
        self.session.keys("Shift_L")
        shot = os.path.join(ARTIFACTS, "top-bar.png")
        self.shot("top-bar.png")
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(shot)
        pixels, stride, channels = pixbuf.get_pixels(), pixbuf.get_rowstride(), pixbuf.get_n_channels()
        y = 15
        for x in range(pixbuf.get_width() // 2 + 120, pixbuf.get_width()):
            at = y * stride + x * channels
            if sum(pixels[at:at + 3]) > 300:
                return x + 6, y
        return None

    def test_the_top_bar_icon_and_its_menu_work_without_a_tray_host(self):
        program = self.program
        settings = program.call("app_info")["settings"]
        self.assertFalse(settings["paused"])
        where = wait_for(self.top_bar_icon, 10, "the icon in the top bar")
        self.session.click(*where)
        time.sleep(0.8)
        self.shot("top-bar-menu.png")
        # The menu opens under the icon, against the screen's right edge; its third entry (after
        # the tooltip, Open Fennimar and Quick paste) is Pause recording, 188 px down at the
        # shell's default text size.
        self.session.click(1400, 188)
        wait_for(lambda: program.call("app_info")["settings"]["paused"], 10, "recording paused from the menu")
        self.session.keys("Escape")
        self.session.click(*where)
        time.sleep(0.8)
        self.shot("top-bar-menu-paused.png")
        self.session.keys("Escape")
        program.call("save_settings", {"settings": {**settings, "paused": False}})


@unittest.skipUnless(have_gnome_shell(), "gnome-shell, gnome-screenshot, gsettings or Xwayland is not installed")
class GnomeWithoutExtensionTest(unittest.TestCase):
    """A GNOME session with the extension installed but off: the settings view's way to turn it
    on, and meanwhile its shortcut as one of GNOME's custom keybindings, with which Enter copies."""

    def test_the_custom_keybinding_from_the_settings_view_opens_the_quick_window_and_enter_copies(self):
        binaries = {"fennimar": BINARY, "target": PASTE_TARGET, "copier": COPIER, "remote": REMOTE_INPUT}
        session = GnomeSession(binaries, extension=EXTENSION, enabled=False, media_keys=True)
        started = []
        # The notifications the program sends, as the shell receives them.
        monitor = session.start("dbus-monitor", "--session", "type='method_call',interface='org.gtk.Notifications'",
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        os.set_blocking(monitor.stdout.fileno(), False)
        sent = []

        def told(title):
            sent.extend(iter(monitor.stdout.readline, ""))
            return sum(title in line for line in sent)

        def ready_to_paste():
            return told("Ready to paste")
        # GNOME's settings live in the session's dconf database, which the program reads too.
        program = WaylandProgram(session, ["--hidden"], x11=True,
                                 env={"XDG_CONFIG_HOME": os.path.join(session.home, ".config")})
        try:
            program.wait_loaded()
            info = program.call("app_info")
            gnome = info["gnome"]
            self.assertEqual((gnome["extension"], gnome["paste"], gnome["keybinding"]), ("disabled", False, False))
            self.assertEqual((info["desktop"]["name"], info["desktop"]["paste"], info["desktop"]["shortcutHow"]),
                             ("gnome", False, "none"))
            # A first start says how to turn the extension on.
            wait_for(lambda: told("Turn on Fennimar"), 20, "the first start's notification")
            wanted = f"copied-{time.monotonic_ns()}"
            copier = Window(session, session.bin["copier"])
            started.append(copier)
            copier.copy(wanted)
            wait_for(lambda: wanted in [c[1] for c in clips(program)], 30, "the copy in the history")
            copier.copy("another clip")
            wait_for(lambda: "another clip" in [c[1] for c in clips(program)], 30, "the second copy in the history")
            copier.close()

            # The settings view says how to turn the extension on, and sets the keybinding.
            program.launch("--show")
            program.js("[...document.querySelectorAll('button')].find(b => b.textContent.trim() === 'Settings').click();"
                       " return true")
            wait_for(lambda: "Fennimar’s extension is off" in program.page_text(), 10, "the GNOME section")
            session.screenshot(os.path.join(ARTIFACTS, "settings-without-extension.png"))
            program.js("[...document.querySelectorAll('label.toggle')].find(l => l.textContent.includes('in every app'))"
                       ".querySelector('input').click(); return true")
            wait_for(lambda: program.call("app_info")["gnome"]["customKeybinding"], 10, "the custom keybinding")
            desktop = program.call("app_info")["desktop"]
            self.assertEqual((desktop["shortcut"], desktop["shortcutHow"], desktop["paste"]),
                             ("Ctrl+Alt+V", "gnome-keybinding", False))
            self.assertIn("--quick", session.gsettings(
                "get", "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:"
                "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/fennimar-quick/", "command"))

            # Closed, so that the new window gets the focus (GNOME keeps it where the user is).
            session.keys("Alt_L", "F4")
            wait_for(lambda: not program.windows()["main"]["visible"], 10, "the main window to close")
            target = Window(session, session.bin["target"])
            started.append(target)
            session.keys("Control_L", "Alt_L", "v")
            wait_for(lambda: program.windows()["quick"]["visible"], 20, "the quick window from GNOME's keybinding")
            wait_for(lambda: "another clip" in program.page_text("quick"), 10, "the list in the quick window")
            # Said before Enter: it only copies here.
            self.assertEqual(enter_hint(program), "↵ copy")
            time.sleep(0.5)
            session.screenshot(os.path.join(ARTIFACTS, "quick-without-extension.png"))
            session.type(wanted[:8])
            wait_for(lambda: "another clip" not in program.page_text("quick"), 10, "the list filtered")
            session.keys("Return")
            wait_for(lambda: not program.windows()["quick"]["visible"], 10, "the quick window to close")
            # Nothing was typed into the Wayland field; the clip is on the clipboard for Ctrl+V.
            time.sleep(1.0)
            self.assertEqual(target.text(), "")
            # Said once, and only once in a run of the program.
            wait_for(ready_to_paste, 10, "the notification that the clip is only copied")
            time.sleep(0.5)
            session.screenshot(os.path.join(ARTIFACTS, "copied-without-extension.png"))
            session.keys("Control_L", "v")
            wait_for(lambda: target.text() == wanted, 10, "the copied clip pasted by hand")
            session.keys("Control_L", "Alt_L", "v")
            wait_for(lambda: program.windows()["quick"]["visible"], 20, "the quick window again")
            session.keys("Return")
            wait_for(lambda: not program.windows()["quick"]["visible"], 10, "the quick window to close again")
            time.sleep(1.5)
            self.assertEqual(ready_to_paste(), 1)

            # Turned off again, the keybinding is gone from GNOME's settings.
            program.call("gnome_keybinding", {"on": False})
            self.assertNotIn("fennimar-quick", session.gsettings(
                "get", "org.gnome.settings-daemon.plugins.media-keys", "custom-keybindings"))
        finally:
            for thing in started:
                thing.close()
            monitor.kill()
            program.stop()
            session.close()


def gi_require():
    import gi
    gi.require_version("GdkPixbuf", "2.0")


def main():
    global BINARY, EXTENSION, ARTIFACTS
    (BINARY, EXTENSION), ARTIFACTS, rest = options("gnome", "--binary", "--extension")
    run(rest)


if __name__ == "__main__":
    main()
