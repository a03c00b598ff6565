"""The desktop program when something it runs on goes away: the X server, the session bus, the
web process that draws its pages.

Each test has a desktop of its own (Xvfb, openbox, a session bus), since it ends part of it.

    lost_connections_test.py --binary build/src/app/shell/test/fennimar
"""
import argparse
import os
import signal
import sqlite3
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, Program, have_xvfb, log_files, wait_for  # noqa: E402

BINARY = None
QUICK = "Fennimar quick paste"


def stored_texts(data_dir):
    db = sqlite3.connect(os.path.join(data_dir, "fennimar.db"), timeout=10)
    try:
        assert db.execute("PRAGMA integrity_check").fetchone()[0] == "ok"
        return [row[0] for row in db.execute("SELECT text FROM clips ORDER BY id")]
    finally:
        db.close()


def web_processes(program):
    """The program's web processes (which run the pages; the sandbox puts them a few generations
    below the program)."""
    parent, name = {}, {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{entry}/comm") as f:
                name[int(entry)] = f.read().strip()
        except (OSError, IndexError, ValueError):
            continue

    def below_program(pid):
        while pid > 1:
            pid = parent.get(pid, 0)
            if pid == program.process.pid:
                return True
        return False

    return [pid for pid in parent if name.get(pid, "").startswith("WebKitWebProces") and below_program(pid)]


def check_pages_work(test, program, desktop, text):
    """A command's round trip from each page, and the shortcut shows the list."""
    texts = lambda window: [c["preview"] for c in program.call("list_clips", {"query": {}}, window)]
    test.assertEqual(texts("main"), [text])
    test.assertEqual(texts("quick"), [text])
    desktop.key("ctrl+alt+v")
    wait_for(lambda: program.viewable(QUICK), 30, "the quick window")
    wait_for(lambda: text in program.page_text("quick"), 30, "the quick window's list")


@unittest.skipUnless(have_xvfb(), "Xvfb is not installed")
class LostConnectionsTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop(1280, 800)
        self.program = Program(self.desktop, BINARY, ["--hidden"])
        self.program.wait_ready()

    def tearDown(self):
        self.program.stop()
        self.desktop.close()

    def copy_and_wait(self, text):
        self.desktop.set_clipboard(text)
        wait_for(lambda: text in stored_texts(self.program.data_dir), 30, f"{text!r} to be recorded")

    def test_the_x_server_ending_ends_the_program_with_the_store_closed(self):
        self.copy_and_wait("Copied before the display went")
        self.assertIn("fennimar.db-wal", log_files(self.program.data_dir))
        xvfb = self.desktop.processes[0]
        xvfb.kill()
        xvfb.wait(10)
        self.assertEqual(self.program.process.wait(30), 0, self.program.stderr())
        # The log folded into the database and removed: the store was closed, not abandoned.
        self.assertEqual(log_files(self.program.data_dir), [])
        self.assertIn("Copied before the display went", stored_texts(self.program.data_dir))
        self.assertEqual(self.program.stderr().count("the display went away"), 1, self.program.stderr())

    def test_the_session_bus_ending_leaves_the_program_recording(self):
        self.copy_and_wait("Copied while the bus was there")
        bus = self.desktop.processes[1]
        bus.kill()
        bus.wait(10)
        wait_for(lambda: "session bus went away" in self.program.stderr(), 30, "the program to notice")
        self.copy_and_wait("Copied after the bus went")
        self.assertTrue(self.program.running())
        self.assertEqual(self.program.stderr().count("session bus went away"), 1, self.program.stderr())
        # It still ends cleanly when the session ends.
        self.program.process.terminate()
        self.assertEqual(self.program.process.wait(30), 0, self.program.stderr())
        self.assertEqual(log_files(self.program.data_dir), [])

    def test_the_web_process_dying_reloads_both_pages(self):
        self.copy_and_wait("Copied before the web process died")
        killed = web_processes(self.program)
        self.assertTrue(killed)
        for pid in killed:
            os.kill(pid, signal.SIGKILL)
        wait_for(lambda: web_processes(self.program) and not set(web_processes(self.program)) & set(killed), 30,
                 "new web processes")
        wait_for(lambda: self.program.page_ready("main") and self.program.page_ready("quick"), 60,
                 "both pages to load again")
        # The pages share one process again, as they did.
        self.assertEqual(len(web_processes(self.program)), len(killed))
        check_pages_work(self, self.program, self.desktop, "Copied before the web process died")
        self.copy_and_wait("Copied after")
        self.assertTrue(self.program.running())


@unittest.skipUnless(have_xvfb(), "Xvfb is not installed")
class WebRenewalTest(unittest.TestCase):
    """The web process started afresh once it has grown while both windows rested out of sight."""

    # A rest of 2 s and a growth of 40 MiB, for the half minute and 48 MiB the program waits for.
    RENEWAL = {"FENNIMAR_WEB_RENEWAL": "2,40"}
    BALLAST = "window.__ballast = new Uint8Array(64 << 20).fill(1); return true"

    def setUp(self):
        self.desktop = Desktop(1280, 800)
        self.program = Program(self.desktop, BINARY, ["--hidden"], env=self.RENEWAL)
        self.program.wait_ready()
        self.desktop.set_clipboard("Copied before the renewal")
        wait_for(lambda: "Copied before the renewal" in stored_texts(self.program.data_dir), 30, "the copy")

    def tearDown(self):
        self.program.stop()
        self.desktop.close()

    def stays(self, processes, seconds):
        """The same web processes for a while: several of the program's looks at them."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertEqual(web_processes(self.program), processes)
            time.sleep(0.25)

    def settings_shown(self):
        return self.program.js("return document.querySelector('main h1')?.textContent === 'Settings'", "main", 5)

    def test_a_grown_process_is_renewed_once_the_windows_rest_and_the_pages_work_again(self):
        first = web_processes(self.program)
        self.assertTrue(first)
        # Resting but not grown: kept.
        self.stays(first, 5)
        # Grown while the main window is shown: kept until it has been hidden for the rest.
        self.program.call("open_main")
        wait_for(lambda: self.program.viewable("Fennimar"), 30, "the main window")
        # The window is left on another view than the history, which it comes back to.
        self.program.js("""
            [...document.querySelectorAll('.nav-item')].find(b => b.textContent.trim() === 'Settings').click();
            return true""")
        wait_for(lambda: self.settings_shown(), 30, "the settings view")
        self.program.js(self.BALLAST, "quick")
        self.stays(first, 5)
        # The window manager closes the window in front: make sure it is ours before asking.
        main = self.program.main_window()
        self.desktop.run("xdotool", "windowactivate", "--sync", str(main))
        wait_for(lambda: self.desktop.active_window() == main, 30, "the main window in front")
        self.desktop.key("alt+F4")
        wait_for(lambda: not self.program.viewable("Fennimar"), 30, "the main window to hide")
        wait_for(lambda: web_processes(self.program) and not set(web_processes(self.program)) & set(first), 30,
                 "a new web process")
        self.program.wait_ready()
        renewed = web_processes(self.program)
        self.assertEqual(len(renewed), len(first))
        # The fresh process holds none of the ballast: no second renewal.
        self.stays(renewed, 5)
        check_pages_work(self, self.program, self.desktop, "Copied before the renewal")
        self.desktop.key("Escape")
        wait_for(lambda: not self.program.viewable(QUICK), 30, "the quick window to hide")
        # The main window comes back where it was left, and the history goes on.
        self.program.call("open_main")
        wait_for(lambda: self.program.viewable("Fennimar"), 30, "the main window")
        wait_for(lambda: self.settings_shown(), 30, "the settings view again")
        self.program.js("""
            [...document.querySelectorAll('.nav-item')].find(b => b.textContent.includes('All copies')).click();
            return true""")
        wait_for(lambda: "Copied before the renewal" in self.program.page_text("main"), 30, "the main window's list")
        self.desktop.set_clipboard("Copied after the renewal")
        wait_for(lambda: "Copied after the renewal" in self.program.page_text("main"), 30, "the new copy in the list")
        self.assertEqual(web_processes(self.program), renewed)


def main():
    global BINARY
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    args, rest = parser.parse_known_args()
    BINARY = os.path.abspath(args.binary)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
