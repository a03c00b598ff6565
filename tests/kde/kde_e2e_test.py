"""End-to-end tests of the desktop program on KDE Plasma's compositor, KWin (kde_session.py),
started here as an unprivileged user. KWin offers data-control and layer-shell but no virtual
keyboard: the program types through KWin's fake input, binds its shortcut through kglobalaccel
and learns the window in front from KWin's window list, all granted by desktop entries. The
test's own keys go through fake input too (kde_test_client.cpp), so KWin sees them as a
keyboard's: its global shortcuts included. Screenshots through org.kde.KWin.ScreenShot2.

    kde_e2e_test.py --binary build/src/app/shell/fennimar --client build/tests/kde/kde-test-client
"""
import os
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "wayland"))
from compositor_session import SessionTestCase, options, run  # noqa: E402
from kde_session import KdeSession, have_kwin  # noqa: E402
from wayland_e2e_test import PasteTarget, clips  # noqa: E402
from wayland_session import WaylandProgram, wait_for  # noqa: E402

BINARY = CLIENT = None
PASTE_TARGET = os.path.join(HERE, "..", "shell", "paste_target.py")
NOTIFICATIONS = os.path.join(HERE, "notification_server.py")
RECORDER = os.path.join(HERE, "tty_recorder.py")
XTERM = "/usr/bin/xterm"
GRANTS = {
    "fennimar": "org_kde_kwin_fake_input,org_kde_plasma_window_management",
    "client": "org_kde_kwin_fake_input;org.kde.KWin.ScreenShot2",
}


def figure(name, seconds):
    print(f"figure: {name} {seconds * 1000:.0f} ms", file=sys.stderr, flush=True)


class SharedSession(SessionTestCase):
    """One KWin session and one running program for every check of a class: each check leaves
    the quick window closed."""

    layout = None

    @classmethod
    def setUpClass(cls):
        binaries = {"fennimar": BINARY, "client": CLIENT, "target": PASTE_TARGET,
                    "recorder": RECORDER}
        cls.share_session(KdeSession(binaries, GRANTS, layout=cls.layout), cls.open_program)

    @classmethod
    def open_program(cls):
        cls.program = WaylandProgram(cls.session, ["--hidden"])
        cls.program.wait_loaded()

    def copy(self, text):
        # From before wl-copy starts: it sets the selection before it returns.
        copied = time.monotonic()
        self.session.wl_copy(text)
        wait_for(lambda: text in [c[2] for c in clips(self.program)], 30, f"{text!r} in the history", interval=0.005)
        return time.monotonic() - copied

    def open_quick_and_pick(self, wanted, shot):
        """Ctrl+Alt+V with another window in front, then the clip filtered by typing."""
        self.session.keys("ctrl+alt+v")
        # Shown, and with the keyboard: keys typed before KWin gives it would go elsewhere.
        wait_for(lambda: self.program.windows()["quick"]["active"], 30, "the quick window with the keyboard")
        wait_for(lambda: "another clip" in self.program.page_text("quick"), 30, "the list in the quick window")
        time.sleep(0.5)
        self.shot(shot)
        self.session.keys("text:" + wanted[:9])
        wait_for(lambda: "another clip" not in self.program.page_text("quick"), 30, "the list filtered")

    def quick_paste(self, x11):
        wanted = f"pasted-{'x' if x11 else 'w'}-{time.monotonic_ns()}"
        figure("copy to stored", self.copy(wanted))
        self.copy("another clip")
        target = PasteTarget(self.session, x11)
        self.started.append(target)
        focused = target.focus_count()
        place = ("x11" if x11 else "wayland") + ("-" + self.layout[1] if self.layout else "")
        self.open_quick_and_pick(wanted, f"quick-{place}.png")
        pressed = time.monotonic()
        self.session.keys("Return")
        wait_for(lambda: target.text() == wanted, 30, "the clip pasted into the text field", interval=0.005)
        figure(f"Enter to pasted ({'Xwayland' if x11 else 'Wayland'})", time.monotonic() - pressed)
        wait_for(lambda: not self.program.windows()["quick"]["visible"], 30, "the quick window closed")
        wait_for(lambda: target.focus_count() > focused, 30, "the text field to have the focus again")
        self.shot(f"pasted-{place}.png")


@unittest.skipUnless(have_kwin(), "kwin_wayland, dbus-run-session, Xwayland, wl-clipboard or ImageMagick is missing")
class KdeSessionTest(SharedSession):
    def test_1_reports_what_kde_really_does(self):
        info = self.program.call("app_info")
        self.assertEqual(info["session"], "wayland")
        self.assertEqual(info["desktop"], {"name": "kde", "paste": True, "shortcut": "Ctrl+Alt+V",
                                           "shortcutHow": "kglobalaccel"})

    def test_2_shortcut_opens_quick_paste_and_enter_pastes_into_a_wayland_field(self):
        self.quick_paste(x11=False)

    def test_3_enter_pastes_into_an_x11_field(self):
        self.quick_paste(x11=True)

    def test_4_a_terminal_gets_ctrl_shift_v(self):
        wanted = f"into-terminal-{time.monotonic_ns()}"
        self.copy(wanted)
        self.copy("another clip")
        # KWin names the window by its app id, which is konsole's.
        target = PasteTarget(self.session, False, "--app-id", "org.kde.konsole")
        self.started.append(target)
        self.open_quick_and_pick(wanted, "quick-terminal.png")
        self.session.keys("Return")
        wait_for(lambda: "key ctrl+shift+v" in target.read(), 30, "Ctrl+Shift+V in the terminal")
        # The one V it got (the modifiers' own presses are logged too).
        self.assertEqual([line for line in target.read() if line.startswith("key ") and line.endswith("+v")],
                         ["key ctrl+shift+v"])
        self.shot("pasted-terminal.png")

    @unittest.skipUnless(os.path.exists(XTERM), "xterm is not installed")
    def test_4_an_x11_xterm_gets_shift_insert(self):
        # KWin names an X11 window by its class; xterm pastes the selection with Shift+Insert.
        wanted = f"into-xterm-{time.monotonic_ns()}"
        self.copy(wanted)
        self.copy("another clip")
        received = os.path.join(self.session.home, "xterm.bytes")
        terminal = self.session.start(XTERM, "-e", "/usr/bin/python3", self.session.bin["recorder"], received,
                                      x11=True)
        self.started.append(type("Xterm", (), {"close": lambda _: (terminal.kill(), terminal.wait())})())
        wait_for(lambda: os.path.exists(received + ".ready"), 30, "xterm to start")
        time.sleep(0.5)
        self.open_quick_and_pick(wanted, "quick-xterm.png")
        self.session.keys("Return")

        def read():
            with open(received, "rb") as f:
                return f.read()

        wait_for(lambda: wanted.encode() in read(), 30, "the clip pasted into xterm")
        self.assertNotIn(b"\x16", read(), "xterm got Ctrl+V")

    def test_5_the_settings_view_says_what_is_set_up(self):
        # Last, as the main window comes forward and stays.
        show_settings(self, self.program, "Ctrl+Alt+V is set up in KDE’s shortcuts")
        self.assertIn("KWin lets Fennimar type", self.program.page_text())
        self.assertNotIn("bindsym", self.program.page_text())

    def test_6_changing_the_shortcut_rebinds_it_at_once(self):
        info = self.program.call("app_info")
        self.program.call("save_settings", {"settings": {**info["settings"], "shortcut": "Ctrl+Shift+Space"}})
        self.addCleanup(self.program.call, "save_settings", {"settings": info["settings"]})
        self.assertEqual(self.program.call("app_info")["desktop"]["shortcut"], "Ctrl+Shift+Space")
        # KWin handles the keys in order: had the old one still opened the window, the new one
        # would close it again.
        self.session.keys("ctrl+alt+v", "ctrl+shift+space")
        wait_for(lambda: self.program.windows()["quick"]["visible"], 30, "the quick window")
        time.sleep(1.0)
        self.assertTrue(self.program.windows()["quick"]["visible"], "the old keys opened it too")
        self.session.keys("Escape")
        wait_for(lambda: not self.program.windows()["quick"]["visible"], 30, "the quick window closed")

    def test_6b_a_click_outside_the_quick_window_closes_it_and_reaches_the_window_clicked(self):
        # KWin 5.27 gives the quick window the keyboard to itself: the click is caught beneath it.
        self.copy(f"clicked away from {time.monotonic_ns()}")
        target = PasteTarget(self.session, False, "--maximize")
        self.started.append(target)
        wait_for(lambda: "focused" in target.read(), 30, "the target window in front")
        self.session.keys("ctrl+alt+v")
        wait_for(lambda: self.program.windows()["quick"]["active"], 30, "the quick window with the keyboard")
        clicks = target.read().count("clicked")
        self.shot("click-outside-before.png")
        # The quick window stands in the upper middle; the target's field fills the screen.
        self.session.click(80, 900)
        wait_for(lambda: not self.program.windows()["quick"]["visible"], 10, "the quick window to close")
        wait_for(lambda: target.read().count("clicked") > clicks, 10, "the click in the target window")
        self.session.keys("text:typed-after")
        wait_for(lambda: target.text().endswith("typed-after"), 10, "the typing in the target")
        self.shot("click-outside-after.png")

    def kglobalaccel(self, path, interface, method, *args):
        result = self.session.run("gdbus", "call", "--session", "--dest", "org.kde.kglobalaccel", "--object-path",
                                  path, "--method", f"{interface}.{method}", *args)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.strip()

    def test_7_quitting_lets_kde_have_the_keys_back(self):
        # Last: it ends the program.
        component = self.kglobalaccel("/kglobalaccel", "org.kde.KGlobalAccel", "getComponent", "com.fennimar.app")
        path = component.split("'")[1]
        self.assertEqual(self.kglobalaccel(path, "org.kde.kglobalaccel.Component", "isActive"), "(true,)")
        self.program.stop()
        wait_for(lambda: self.kglobalaccel(path, "org.kde.kglobalaccel.Component", "isActive") == "(false,)", 10,
                 "the component inactive")


def show_settings(test, program, wanted_text):
    """The main window's settings view, once it says `wanted_text`; a screenshot of it."""
    test.assertEqual(program.launch("--show").returncode, 0)
    wait_for(lambda: program.windows()["main"]["visible"], 30, "the main window")
    program.js("[...document.querySelectorAll('button')].find(b => b.textContent.trim() === 'Settings').click();"
               " return true")
    wait_for(lambda: wanted_text in program.page_text(), 30, f"{wanted_text!r} in the settings view")
    time.sleep(1.0)
    test.shot(f"settings-{test.__class__.__name__}.png")


@unittest.skipUnless(have_kwin(), "kwin_wayland, dbus-run-session, Xwayland, wl-clipboard or ImageMagick is missing")
class KdeDvorakTest(SharedSession):
    """KWin on a Dvorak layout, where the key in V's US place types K: the program presses the
    keys of the keymap KWin gives it, which it is not told otherwise."""

    layout = ("us", "dvorak")

    def test_enter_pastes_on_a_dvorak_layout(self):
        self.quick_paste(x11=False)


@unittest.skipUnless(have_kwin(), "kwin_wayland, dbus-run-session, Xwayland, wl-clipboard or ImageMagick is missing")
class KdeWithoutFakeInputTest(SessionTestCase):
    """A session whose desktop entries grant the program nothing: Enter can only copy, and every
    text says so in advance; the shortcut is KDE's all the same."""

    def test_enter_copies_and_says_so(self):
        binaries = {"fennimar": BINARY, "client": CLIENT, "target": PASTE_TARGET, "notifications": NOTIFICATIONS}
        self.session = KdeSession(binaries, {"client": GRANTS["client"]})
        self.addCleanup(self.session.close)
        server = self.session.start("/usr/bin/python3", self.session.bin["notifications"], stdout=subprocess.PIPE,
                                    text=True)
        self.addCleanup(server.kill)
        self.assertEqual(server.stdout.readline().strip(), "ready")
        os.set_blocking(server.stdout.fileno(), False)
        program = WaylandProgram(self.session, ["--hidden"])
        self.addCleanup(program.stop)
        program.wait_loaded()
        self.assertEqual(program.call("app_info")["desktop"], {"name": "kde", "paste": False,
                                                               "shortcut": "Ctrl+Alt+V", "shortcutHow": "kglobalaccel"})
        wanted = f"copied-only-{time.monotonic_ns()}"
        for text in (wanted, "another clip"):
            self.session.wl_copy(text)
            wait_for(lambda: text in [c[2] for c in clips(program)], 30, f"{text!r} in the history")
        self.session.wl_copy("something else")
        target = PasteTarget(self.session, x11=False)
        self.addCleanup(target.close)

        foot = "return document.querySelector('[data-testid=quick-foot] .quick-hint').textContent"
        for attempt in range(2):
            self.session.keys("ctrl+alt+v")
            wait_for(lambda: program.windows()["quick"]["active"], 30, "the quick window with the keyboard")
            wait_for(lambda: program.js(foot, window="quick") == "↵ copy", 30, "the foot saying Enter copies")
            if attempt == 0:
                time.sleep(0.5)
                self.shot("quick-copy-only.png")
            self.session.keys("text:" + wanted[:9])
            wait_for(lambda: "another clip" not in program.page_text("quick"), 30, "the list filtered")
            self.session.keys("Return")
            wait_for(lambda: self.session.wl_paste() == wanted, 30, "the clip on the clipboard")
            wait_for(lambda: not program.windows()["quick"]["visible"], 30, "the quick window closed")
            self.session.wl_copy("something else")
        time.sleep(1.0)
        told = [line for line in (server.stdout.read() or "").splitlines() if line.strip()]
        self.assertEqual(told, ['["Ready to paste", "Your desktop doesn\'t let Fennimar type, so the clip was only '
                                'copied: paste it with Ctrl+V."]'], "one notification per start")
        self.assertEqual(target.text(), "", "nothing was typed")
        show_settings(self, program, "only copies")


def main():
    global BINARY, CLIENT
    (BINARY, CLIENT), _, rest = options("kde", "--binary", "--client")
    run(rest)


if __name__ == "__main__":
    main()
