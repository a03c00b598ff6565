"""The desktop program when something it runs on goes away: the X server, the session bus, the
web process that draws its pages.

Each test has a desktop of its own (Xvfb, openbox, a session bus), since it ends part of it.

    lost_connections_test.py --binary build/src/app/shell/fennimar
"""
import argparse
import os
import signal
import sqlite3
import sys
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

    def web_processes(self):
        """The program's web processes (which run the pages; the sandbox puts them a few
        generations below the program)."""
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
                if pid == self.program.process.pid:
                    return True
            return False

        return [pid for pid in parent if name.get(pid, "").startswith("WebKitWebProces") and below_program(pid)]

    def test_the_web_process_dying_reloads_both_pages(self):
        self.copy_and_wait("Copied before the web process died")
        killed = self.web_processes()
        self.assertTrue(killed)
        for pid in killed:
            os.kill(pid, signal.SIGKILL)
        wait_for(lambda: self.web_processes() and not set(self.web_processes()) & set(killed), 30,
                 "new web processes")
        wait_for(lambda: self.program.page_ready("main") and self.program.page_ready("quick"), 60,
                 "both pages to load again")
        # A command's round trip from each page, and the shortcut shows the list.
        texts = lambda window: [c["preview"] for c in self.program.call("list_clips", {"query": {}}, window)]
        self.assertEqual(texts("main"), ["Copied before the web process died"])
        self.assertEqual(texts("quick"), ["Copied before the web process died"])
        self.desktop.key("ctrl+alt+v")
        wait_for(lambda: self.program.viewable(QUICK), 30, "the quick window")
        wait_for(lambda: "Copied before the web process died" in self.program.page_text("quick"), 30,
                 "the quick window's list")
        self.copy_and_wait("Copied after")
        self.assertTrue(self.program.running())


def main():
    global BINARY
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    args, rest = parser.parse_known_args()
    BINARY = os.path.abspath(args.binary)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
