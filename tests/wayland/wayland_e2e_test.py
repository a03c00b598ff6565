"""End-to-end tests of the desktop program `fennimar` in a Wayland session.

Headless sway with Xwayland (wayland_session.py), started here as an unprivileged user; the
program runs as a Wayland client with no DISPLAY. Copies are made with wl-clipboard and with a
small client of our own (tests/wayland/wl_test_client.cpp), which also types on a virtual
keyboard; the paste targets are GTK text fields on Wayland and on Xwayland. The history is read
from the program's database. Screenshots go to the artifacts folder.

    wayland_e2e_test.py --binary build/src/app/shell/fennimar --client build/tests/wayland/wl-test-client
"""
import argparse
import base64
import json
import os
import sqlite3
import subprocess
import sys
import time
import unittest
import zlib
import struct

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wayland_session import WaylandProgram, WaylandSession, have_sway, wait_for  # noqa: E402

BINARY = CLIENT = ARTIFACTS = None
HERE = os.path.dirname(os.path.abspath(__file__))
PASTE_TARGET = os.path.join(HERE, "..", "shell", "paste_target.py")


def clips(program):
    """The history as (id, kind, text, created_at), oldest first, read from the database."""
    path = os.path.join(program.data_dir, "fennimar.db")
    if not os.path.exists(path):
        return []
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=10)
    try:
        return db.execute("SELECT id, kind, text, created_at FROM clips ORDER BY id").fetchall()
    finally:
        db.close()


def png_bytes(width, height, rgb):
    """A small PNG of one colour."""
    raw = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


class PasteTarget:
    """A GTK window with a text field, on Wayland or on Xwayland; reads what it prints."""

    def __init__(self, session, x11):
        self.lines = []
        env = {"GDK_BACKEND": "x11" if x11 else "wayland"}
        self.process = session.start("/usr/bin/python3", session.bin["target"], x11=x11, env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        os.set_blocking(self.process.stdout.fileno(), False)
        wait_for(lambda: "focused" in self.read(), 30, "the paste target to have the focus")

    def read(self):
        while True:
            line = self.process.stdout.readline()
            if not line:
                return self.lines
            self.lines.append(line.strip())

    def text(self):
        texts = [json.loads(line) for line in self.read() if line.startswith('"')]
        return texts[-1] if texts else ""

    def focus_count(self):
        return self.read().count("focused")

    def close(self):
        self.process.kill()
        self.process.wait()


@unittest.skipUnless(have_sway(), "sway, wl-clipboard, grim or Xwayland is not installed")
class WaylandSessionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        binaries = {"fennimar": BINARY, "client": CLIENT, "target": PASTE_TARGET}
        # The compositor's own key runs "fennimar --quick", as the settings view tells users to.
        cls.session = WaylandSession(binaries, bindings=[("Ctrl+Alt+v", "{fennimar} --quick")])

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def setUp(self):
        self.started = []

    def tearDown(self):
        for thing in self.started:
            thing.stop() if hasattr(thing, "stop") else thing.close()

    def start_program(self, *args, **kwargs):
        program = WaylandProgram(self.session, args, **kwargs)
        self.started.append(program)
        return program

    def target(self, x11=False):
        target = PasteTarget(self.session, x11)
        self.started.append(target)
        return target

    def shot(self, name):
        self.session.screenshot(os.path.join(ARTIFACTS, name))

    def test_records_every_wayland_copy_while_a_wayland_window_is_in_front(self):
        program = self.start_program("--hidden")
        program.wait_loaded()
        self.assertEqual(program.call("app_info")["session"], "wayland")
        self.target()
        self.assertNotEqual(self.session.focused_app(), "fennimar")
        before = len(clips(program))
        texts = [f"wayland copy {i} {time.monotonic_ns()}" for i in range(5)]
        seen_at = {}
        for text in texts:
            self.session.wl_copy(text)
            copied = time.monotonic()
            wait_for(lambda: text in [c[2] for c in clips(program)], 30, f"{text!r} in the history")
            seen_at[text] = time.monotonic() - copied
            time.sleep(0.2)
        rows = clips(program)[before:]
        self.assertEqual([r[2] for r in rows], texts, "every copy, in order")
        created = [r[3] for r in rows]
        self.assertEqual(created, sorted(created))
        self.assertEqual(len(set(created)), 5, "each with its own time")
        for text, seconds in seen_at.items():
            self.assertLess(seconds, 1.0, f"{text!r} recorded within a second")

        # A picture.
        self.session.wl_copy(png_bytes(32, 24, (200, 40, 90)), "image/png")
        wait_for(lambda: clips(program)[-1][1] == "image", 30, "the picture in the history")

        # A password manager's copy says so, and is not recorded; the next copy is.
        secret = f"hunter2-{time.monotonic_ns()}"
        offer = self.session.start(self.session.bin["client"], "offer", f"text/plain;charset=utf-8={secret}",
                                   "x-kde-passwordManagerHint=secret", stdout=subprocess.PIPE, text=True)
        self.assertEqual(offer.stdout.readline().strip(), "offered")
        wait_for(lambda: self.session.wl_paste() == secret, 30, "the secret on the clipboard")
        after = f"after the secret {time.monotonic_ns()}"
        time.sleep(1.0)
        self.session.wl_copy(after)
        wait_for(lambda: after in [c[2] for c in clips(program)], 30, "the next copy")
        self.assertNotIn(secret, [c[2] for c in clips(program)])

    def test_records_a_copy_made_in_an_x11_program(self):
        program = self.start_program("--hidden")
        program.wait_loaded()
        self.target(x11=True)
        text = f"copied on xwayland {time.monotonic_ns()}"
        subprocess.run(self.session.as_user(["xclip", "-selection", "clipboard", "-i"]),
                       env=self.session.env(x11=True), input=text.encode(), timeout=10, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: text in [c[2] for c in clips(program)], 30, "the X11 copy in the history")

    def test_copy_clip_puts_the_text_on_the_wayland_clipboard(self):
        program = self.start_program("--hidden")
        program.wait_loaded()
        self.target()
        text = f"back to the clipboard {time.monotonic_ns()}"
        self.session.wl_copy(text)
        wait_for(lambda: text in [c[2] for c in clips(program)], 30, "the copy in the history")
        self.session.wl_copy("something else")
        wait_for(lambda: self.session.wl_paste() == "something else", 30, "the other text on the clipboard")
        clip_id = [c[0] for c in clips(program) if c[2] == text][0]
        program.call("copy_clip", {"id": clip_id, "paste": False})
        wait_for(lambda: self.session.wl_paste() == text, 30, "the clip on the Wayland clipboard")
        self.assertNotIn(self.session.focused_app(), (None, "fennimar"), "the Wayland window stayed in front")

    def test_selected_text_is_recorded_only_when_kept(self):
        program = self.start_program("--hidden")
        program.wait_loaded()
        self.target()
        info = program.call("app_info")
        self.assertTrue(info["primarySelection"], "sway shares the primary selection through data-control")
        self.assertFalse(info["settings"]["keepSelectedText"])
        texts = lambda: [c[2] for c in clips(program)]

        unkept = f"selected while off {time.monotonic_ns()}"
        self.session.wl_copy(unkept, primary=True)
        time.sleep(1.5)  # longer than a selection takes to settle
        copied = f"copied meanwhile {time.monotonic_ns()}"
        self.session.wl_copy(copied)
        wait_for(lambda: copied in texts(), 30, "the copy in the history")
        self.assertNotIn(unkept, texts())

        program.call("save_settings", {"settings": {**info["settings"], "keepSelectedText": True}})
        # What is selected when the watcher first sees the switch on stays out; a poll is 450 ms.
        time.sleep(1.0)
        kept = f"selected while on {time.monotonic_ns()}"
        self.session.wl_copy(kept, primary=True)
        wait_for(lambda: kept in texts(), 30, "the selection in the history")
        self.assertNotIn(unkept, texts())

        # Copying selected text sets both: one clip.
        both = f"selected and copied {time.monotonic_ns()}"
        self.session.wl_copy(both, primary=True)
        self.session.wl_copy(both)
        wait_for(lambda: both in texts(), 30, "the copy in the history")
        time.sleep(1.5)
        self.assertEqual(texts().count(both), 1)

    def quick_paste(self, x11):
        program = self.start_program("--hidden")
        program.wait_loaded()
        wanted = f"pasted-{'x' if x11 else 'w'}-{time.monotonic_ns()}"
        for text in (wanted, "another clip"):
            self.session.wl_copy(text)
            wait_for(lambda: text in [c[2] for c in clips(program)], 30, f"{text!r} in the history")
        target = self.target(x11)
        focused = target.focus_count()
        self.session.keys("ctrl+alt+v")
        wait_for(lambda: program.windows()["quick"]["visible"], 30, "the quick window")
        wait_for(lambda: "another clip" in program.page_text("quick"), 30, "the list in the quick window")
        time.sleep(0.5)
        self.shot(f"quick-{'x11' if x11 else 'wayland'}.png")
        # Typing filters the list, Enter pastes the one chosen.
        self.session.keys("text:" + wanted[:9])
        wait_for(lambda: "another clip" not in program.page_text("quick"), 30, "the list filtered")
        self.session.keys("Return")
        wait_for(lambda: target.text() == wanted, 30, "the clip pasted into the text field")
        wait_for(lambda: not program.windows()["quick"]["visible"], 30, "the quick window hidden")
        wait_for(lambda: target.focus_count() > focused, 30, "the text field to have the focus again")
        return program

    def test_quick_paste_into_a_wayland_window(self):
        self.quick_paste(x11=False)

    def test_quick_paste_into_an_x11_window(self):
        self.quick_paste(x11=True)

    def test_show_and_quick_hand_over_to_the_running_program(self):
        program = self.start_program("--hidden")
        program.wait_loaded()
        self.assertEqual(program.launch("--show").returncode, 0)
        wait_for(lambda: program.windows()["main"]["visible"], 30, "the main window")
        wait_for(lambda: self.session.focused_app() == "fennimar", 30, "the main window in front")
        # The settings view tells how to bind the compositor's key instead of recording one.
        program.js("[...document.querySelectorAll('button')].find(b => b.textContent.trim() === 'Settings').click();"
                   " return true")
        wait_for(lambda: "bindsym Ctrl+Alt+v exec fennimar --quick" in program.page_text(), 30,
                 "the sway binding in the settings view")
        self.assertNotIn("Change", [b.strip() for b in program.js(
            "return [...document.querySelectorAll('button')].map(b => b.textContent)")])
        time.sleep(1.0)
        self.shot("settings.png")
        self.assertEqual(program.launch("--quick").returncode, 0)
        wait_for(lambda: program.windows()["quick"]["visible"], 30, "the quick window")
        self.assertEqual(program.launch("--quick").returncode, 0)
        wait_for(lambda: not program.windows()["quick"]["visible"], 30, "the quick window hidden again")
        self.assertTrue(program.running())

    def test_quick_with_no_program_running_starts_one_showing_the_quick_window(self):
        program = self.start_program("--quick")
        wait_for(lambda: program.windows()["quick"]["visible"], 60, "the quick window")
        self.assertFalse(program.windows()["main"]["visible"])
        self.assertTrue(program.running())

    def test_help_and_no_display(self):
        result = subprocess.run([BINARY, "--help"], capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 0)
        self.assertIn("--quick", result.stdout)
        env = self.session.base_env()
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/fennimar-no-bus"
        env["FENNIMAR_DATA_DIR"] = os.path.join(self.session.tmp, "no-display-data")
        result = subprocess.run(self.session.as_user([self.session.bin["fennimar"]]), env=env, capture_output=True,
                                text=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertIn("error while running Fennimar: no display to run on: neither WAYLAND_DISPLAY nor DISPLAY is set",
                      result.stderr)


class CompositorEndsTest(unittest.TestCase):
    """A session of its own, since the test ends its compositor."""

    def test_the_compositor_ending_ends_the_program_with_the_store_closed(self):
        session = WaylandSession({"fennimar": BINARY})
        program = WaylandProgram(session, ["--hidden"])
        try:
            program.wait_loaded()
            session.wl_copy("Copied before the compositor went")
            wait_for(lambda: any(c[2] == "Copied before the compositor went" for c in clips(program)), 30,
                     "the copy to be recorded")
            self.assertTrue(os.path.exists(os.path.join(program.data_dir, "fennimar.db-wal")))
            sway = session.processes[1]
            sway.kill()
            sway.wait(10)
            self.assertEqual(program.process.wait(30), 0, program.stderr())
            # The log folded into the database and removed: the store was closed, not abandoned.
            self.assertFalse(os.path.exists(os.path.join(program.data_dir, "fennimar.db-wal")))
            self.assertEqual(program.stderr().count("the display went away"), 1, program.stderr())
            self.assertEqual([c[2] for c in clips(program)], ["Copied before the compositor went"])
        finally:
            program.stop()
            session.close()


def main():
    global BINARY, CLIENT, ARTIFACTS
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--client", required=True)
    parser.add_argument("--artifacts", default=os.path.join(os.getcwd(), "artifacts", "wayland"))
    args, rest = parser.parse_known_args()
    BINARY, CLIENT, ARTIFACTS = os.path.abspath(args.binary), os.path.abspath(args.client), args.artifacts
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
