"""The desktop program as a screen reader meets it: the real program on a private X11 desktop
with the accessibility bus (at-spi2-core's at-spi-bus-launcher, started by the session bus on
demand), read through AT-SPI by a listener that starts after the program, as Orca does when it
is turned on after login. One program, several checks in it:

- the listener hears focus events, also with WebKit's web-process sandbox on;
- arrowing through the list announces each row by its name ("Link, https://…, copied …");
- a toast's words arrive in a polite live region, an error's in an assertive one;
- a dialog keeps the focus inside itself for 20 Tabs;
- Shift+Tab goes back a tab in the quick window.

    a11y_test.py --binary build/src/app/shell/test/fennimar [unittest arguments]
"""
import argparse
import json
import os
import queue
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, Program, have_xvfb, wait_for  # noqa: E402

BINARY = None
ARTIFACTS = None
HERE = os.path.dirname(os.path.abspath(__file__))
SKIP_REASON = "Xvfb is not installed: the desktop program's end-to-end tests need it"


def have_atspi():
    return os.path.exists("/usr/libexec/at-spi-bus-launcher") and subprocess.run(
        ["/usr/bin/python3", "-c", "import pyatspi"], capture_output=True).returncode == 0


class Listener:
    """The AT-SPI listener of atspi_listener.py, its events collected as they come."""

    def __init__(self, env):
        self.process = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "atspi_listener.py")], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True)
        self.events = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        self.wait(lambda e: e["type"] == "ready", 30, "the listener to listen")

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.events.append(json.loads(line))

    def since(self, start):
        with self.lock:
            return self.events[start:]

    def mark(self):
        with self.lock:
            return len(self.events)

    def wait(self, match, timeout, what, start=0):
        return wait_for(lambda: next((e for e in self.since(start) if match(e)), None), timeout, what)

    def read_pages(self):
        start = self.mark()
        self.process.stdin.write("read\n")
        self.process.stdin.flush()
        self.wait(lambda e: e["type"] == "read", 60, "the listener to read the pages", start)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def focused(event):
    """A control of a page took the focus (not GTK's own frame of the web view)."""
    return (event["type"] == "object:state-changed:focused" and event["detail1"] == 1
            and event["source"].get("role") != "filler")


@unittest.skipUnless(have_xvfb(), SKIP_REASON)
@unittest.skipUnless(have_atspi(), "at-spi2-core or python3-pyatspi is not installed")
class ScreenReaderTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(1280, 800)
        # GTK's bridge to the accessibility bus on, as in a desktop session (the other suites
        # leave it off).
        cls.program = Program(cls.desktop, BINARY, (), env={"NO_AT_BRIDGE": "0"})
        cls.listener = None
        try:
            cls.program.wait_ready()
            for text in ("Meeting notes for Thursday", "https://example.com/a", "#73C2FF"):
                cls.desktop.set_clipboard(text)
                wait_for(lambda: text in cls.program.page_text(), 20, f"{text} in the list")
            cls.listener = Listener(cls.program.env)
            cls.main = wait_for(lambda: cls.program.viewable("Fennimar") and cls.program.main_window(), 20,
                                "the main window")
            cls.desktop.run("xdotool", "windowactivate", "--sync", str(cls.main))
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.listener:
            cls.listener.stop()
        cls.program.stop()
        cls.desktop.close()

    def js(self, body):
        return self.program.js(body)

    def active(self):
        return self.js("const a = document.activeElement; return a && a !== document.body ? "
                       "(a.getAttribute('aria-label') || a.textContent.trim()) : null")

    def screenshot(self, name):
        self.desktop.screenshot(os.path.join(ARTIFACTS, f"{name}.png"))

    def heard_focus(self):
        """Presses Tab until the listener hears the focus move: a program started before the
        listener must tell it too (the sandboxed page is built anew for it, which takes a moment)."""
        start = self.listener.mark()
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            self.desktop.key("Tab")
            try:
                return self.listener.wait(focused, 2, "a focus event", start)
            except AssertionError:
                continue
        self.fail(f"no focus event reached the listener; it heard {self.listener.since(start)[-5:]}\n"
                  f"{self.program.state()}")

    def test_1_a_listener_started_after_the_program_hears_the_focus_move(self):
        event = self.heard_focus()
        self.assertTrue(event["source"].get("role"), event)
        # And Shift+Tab too, named as the page names the control.
        start = self.listener.mark()
        self.desktop.key("shift+Tab")
        wait_for(lambda: any(focused(e) and e["source"].get("name") == self.active() for e in self.listener.since(start)),
                 20, "the focus event of the control Shift+Tab reached")

    def test_2_arrowing_through_the_list_says_each_row(self):
        self.heard_focus()
        wait_for(lambda: self.js("document.querySelector('.search-field').focus(); "
                                 "return document.activeElement.matches('.search-field')"), 10, "the search field")
        names = self.js("return [...document.querySelectorAll('.clips [role=option]')].map(r => r.getAttribute('aria-label'))")
        self.assertEqual(len(names), 3, names)
        self.assertRegex(names[0], r"^Colour, #73C2FF, copied (just now|\d+ min ago)$")
        self.assertRegex(names[1], r"^Link, https://example\.com/a, copied ")
        self.assertRegex(names[2], r"^Text, Meeting notes for Thursday, copied ")
        heard = []
        for key, expected in (("Down", names[1]), ("Down", names[2]), ("Up", names[1])):
            start = self.listener.mark()
            self.desktop.key(key)
            event = self.listener.wait(lambda e: e["type"] == "object:active-descendant-changed"
                                       and e.get("child", {}).get("name") == expected, 20,
                                       f"{expected!r} announced after {key}", start)
            heard.append(event["child"]["name"])
        self.assertEqual(heard, [names[1], names[2], names[1]])

    def test_3_a_toast_arrives_in_a_live_region(self):
        self.heard_focus()
        self.listener.read_pages()
        wait_for(lambda: self.js("document.querySelector('.search-field').focus(); return true"), 10, "the search")
        start = self.listener.mark()
        self.desktop.key("Return")  # copies the chosen row: "Copied"
        event = self.listener.wait(lambda e: e["type"] == "object:children-changed:add"
                                   and e["source"].get("live") == "polite"
                                   and e.get("child", {}).get("text", "").strip() == "Copied", 20,
                                   "“Copied” in the polite live region", start)
        self.assertEqual(event["source"]["role"], "status bar")

    def test_4_a_dialog_keeps_the_focus_for_20_tabs_and_errors_are_assertive(self):
        self.heard_focus()
        wait_for(lambda: self.js("document.querySelector('[aria-label=\"New folder\"]').focus(); "
                                 "return document.activeElement.getAttribute('aria-label')") == "New folder", 10,
                 "the focus on New folder")
        self.desktop.key("Return")
        wait_for(lambda: self.active() == "Folder name", 20, "the dialog's name field to take the focus")
        self.listener.read_pages()
        dialog_controls = set(self.js(
            "return [...document.querySelectorAll('[role=dialog] button, [role=dialog] input')]"
            ".map(e => e.getAttribute('aria-label') || e.textContent.trim())"))
        start = self.listener.mark()
        for i in range(20):
            # Shift+Tab now and then: WebKitGTK names that key apart on X11.
            self.desktop.key("shift+Tab" if i % 5 == 4 else "Tab")
            wait_for(lambda: self.js("return !!document.activeElement.closest('[role=dialog]')"), 10,
                     f"the focus inside the dialog after Tab {i + 1}")
        time.sleep(1)
        heard = {e["source"].get("name") for e in self.listener.since(start) if focused(e)}
        self.assertTrue(heard, "no focus event during the Tabs")
        self.assertLessEqual(heard, dialog_controls, "the focus left the dialog")
        self.screenshot("a11y-dialog")
        # Enter with no name: the back end refuses, and the error interrupts.
        wait_for(lambda: self.js("document.querySelector('[role=dialog] input').focus(); return true"), 10, "the name")
        start = self.listener.mark()
        self.desktop.key("Return")
        wait_for(lambda: self.js("return document.querySelector('[data-live=error]').textContent"), 10,
                 "the error toast")
        try:
            self.listener.wait(lambda e: e["type"] == "object:children-changed:add"
                               and e["source"].get("live") == "assertive" and e.get("child", {}).get("text"), 20,
                               "the error in the assertive live region", start)
        except AssertionError:
            print("DEBUG", self.js("return document.querySelector('[data-live=error]').outerHTML"), self.listener.since(start)[-8:])
            raise
        self.desktop.key("Escape")
        wait_for(lambda: self.active() == "New folder", 10, "the focus back on the button that opened the dialog")

    def test_5_the_quick_window_goes_back_a_tab_with_shift_tab(self):
        self.program.call("toggle_quick_window")
        wait_for(lambda: self.program.viewable("Fennimar quick paste"), 20, "the quick window")
        selected = "return [...document.querySelectorAll('[role=tab][aria-selected=true]')].map(t => t.textContent)"
        wait_for(lambda: self.program.js(selected, "quick") == ["Recent"], 10, "the tab Recent")
        for key, tab in (("Tab", "Pinned"), ("shift+Tab", "Recent"), ("shift+Tab", "Snippets")):
            self.desktop.key(key)
            wait_for(lambda: self.program.js(selected, "quick") == [tab], 10, f"the tab {tab} after {key}")
        self.desktop.key("Escape")
        wait_for(lambda: not self.program.viewable("Fennimar quick paste"), 20, "the quick window to hide")


def main():
    global BINARY, ARTIFACTS
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--artifacts", default=os.path.join(os.getcwd(), "artifacts", "shell"))
    args, rest = parser.parse_known_args()
    BINARY, ARTIFACTS = os.path.abspath(args.binary), os.path.abspath(args.artifacts)
    os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
