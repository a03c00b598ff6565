"""End-to-end tests of the desktop program `fennimar` in a Wayland session.

Headless sway with Xwayland (wayland_session.py), started here as an unprivileged user; the
program runs as a Wayland client with no DISPLAY. Copies are made with wl-clipboard and with a
small client of our own (tests/wayland/wl_test_client.cpp), which also types on a virtual
keyboard; the paste targets are GTK text fields on Wayland and on Xwayland. The history is read
from the program's database. Screenshots go to the artifacts folder.

    wayland_e2e_test.py --binary build/src/app/shell/test/fennimar --client build/tests/wayland/wl-test-client
"""
import base64
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest
import zlib
import struct

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compositor_session import PrintingWindow, SessionTestCase, database_rows, options, run  # noqa: E402
from wayland_session import WaylandProgram, WaylandSession, have_sway, wait_for  # noqa: E402

BINARY = CLIENT = ARTIFACTS = None
HERE = os.path.dirname(os.path.abspath(__file__))
PASTE_TARGET = os.path.join(HERE, "..", "shell", "paste_target.py")


def clips(program):
    """The history as (id, kind, text, created_at), oldest first, read from the database."""
    return database_rows(program, "SELECT id, kind, text, created_at FROM clips ORDER BY id")


def png_bytes(width, height, rgb):
    """A small PNG of one colour."""
    raw = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


class PasteTarget(PrintingWindow):
    """A GTK window with a text field, on Wayland or on Xwayland; reads what it prints."""

    def __init__(self, session, x11, *args):
        env = {"GDK_BACKEND": "x11" if x11 else "wayland"}
        super().__init__(session.start("/usr/bin/python3", session.bin["target"], *args, x11=x11, env=env,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True),
                         "the paste target")


@unittest.skipUnless(have_sway(), "sway, wl-clipboard, grim or Xwayland is not installed")
class WaylandSessionTest(SessionTestCase):
    @classmethod
    def setUpClass(cls):
        binaries = {"fennimar": BINARY, "client": CLIENT, "target": PASTE_TARGET}
        # The compositor's own key runs "fennimar --quick", as the settings view tells users to.
        cls.share_session(WaylandSession(binaries, bindings=[("Ctrl+Alt+v", "{fennimar} --quick")]))

    def start_program(self, *args, **kwargs):
        program = WaylandProgram(self.session, args, **kwargs)
        self.started.append(program)
        return program

    def target(self, x11=False):
        target = PasteTarget(self.session, x11)
        self.started.append(target)
        return target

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

    def offer(self, offers):
        """Another program's copy offering each MIME type with its bytes; gives the process
        serving it once it is on the clipboard."""
        args = []
        for n, (mime, data) in enumerate(offers.items()):
            path = os.path.join(self.session.tmp, f"offer-{time.monotonic_ns()}-{n}")
            with open(path, "wb") as f:
                f.write(data)
            os.chmod(path, 0o644)
            args.append(f"{mime}=@{path}")
        source = self.session.start(self.session.bin["client"], "offer", *args, stdout=subprocess.PIPE, text=True)
        self.assertEqual(source.stdout.readline().strip(), "offered")
        return source

    def wl_paste_type(self, mime):
        done = subprocess.run(self.session.as_user(["wl-paste", "--no-newline", "--type", mime]), env=self.session.env(),
                              capture_output=True, timeout=10)
        return done.stdout if done.returncode == 0 else None

    def offered_types(self):
        return self.session.run("wl-paste", "--list-types").stdout.split()

    def test_formats_and_files_come_back_as_they_were_and_outlive_their_program(self):
        program = self.start_program("--hidden")
        program.wait_loaded()
        self.target()
        plain_names = ["text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"]
        html = b'<meta charset="utf-8"><b>Bold</b> and a <table><tr><td>cell</td></tr></table>'
        text = f"Bold and a cell {time.monotonic_ns()}"
        source = self.offer({"text/html": html, "text/plain;charset=utf-8": text.encode()})
        wait_for(lambda: text in [c[2] for c in clips(program)], 30, "the formatted copy in the history")
        clip_id = [c[0] for c in clips(program) if c[2] == text][0]
        self.session.wl_copy("something else")
        wait_for(lambda: "something else" in [c[2] for c in clips(program)], 30, "the next copy")
        program.call("copy_clip", {"id": clip_id, "paste": False})
        wait_for(lambda: self.wl_paste_type("text/html") == html, 30, "the clip's HTML back on the clipboard")
        for name in plain_names:
            self.assertIn(name, self.offered_types())
            self.assertEqual(self.wl_paste_type(name), text.encode(), name)
        program.call("copy_clip", {"id": clip_id, "paste": False, "plain": True})
        wait_for(lambda: "text/html" not in self.offered_types(), 30, "the plain copy")
        self.assertEqual(self.session.wl_paste(), text)

        # Files as Nautilus offers them.
        uris = [f"file:///home/ann/Report%202026-{time.monotonic_ns()}.pdf", "file:///home/ann/notes.txt"]
        gnome = ("copy\n" + "\n".join(uris)).encode()
        uri_list = "".join(u + "\r\n" for u in uris).encode()
        source.kill()
        source = self.offer({"x-special/gnome-copied-files": gnome, "text/uri-list": uri_list})
        wait_for(lambda: any(c[1] == "files" for c in clips(program)), 30, "the files in the history")
        files_id = [c[0] for c in clips(program) if c[1] == "files"][0]
        self.session.wl_copy("after the files")
        wait_for(lambda: "after the files" in [c[2] for c in clips(program)], 30, "the next copy")
        program.call("copy_clip", {"id": files_id, "paste": False})
        wait_for(lambda: self.wl_paste_type("x-special/gnome-copied-files") == gnome, 30, "the files back")
        self.assertEqual(self.wl_paste_type("text/uri-list"), uri_list)

        # The program that set the selection goes: it comes back, with its formats.
        kept_html = b"<i>kept when its program went</i>"
        kept = f"kept when its program went {time.monotonic_ns()}"
        source.kill()
        source = self.offer({"text/html": kept_html, "text/plain;charset=utf-8": kept.encode()})
        wait_for(lambda: kept in [c[2] for c in clips(program)], 30, "the copy in the history")
        quit_at = time.monotonic()
        source.kill()
        source.wait(timeout=10)
        wait_for(lambda: self.wl_paste_type("text/html") == kept_html, 30, "the selection back")
        print(f"selection back {time.monotonic() - quit_at:.3f} s after its program went", file=sys.stderr)
        self.assertEqual(self.session.wl_paste(), kept)
        self.assertEqual(len([c for c in clips(program) if c[2] == kept]), 1, "not recorded again")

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

    def test_the_tray_menu_opens_where_swaybar_asks_and_quit_ends_the_program(self):
        program = self.start_program("--hidden")
        program.wait_loaded()
        item = wait_for(lambda: self.tray_item(program), 30, "the tray item on the bus")
        # swaybar's right click: the item is to show its menu at the pointer.
        call = self.session.run("gdbus", "call", "--session", "--dest", item, "--object-path", "/StatusNotifierItem",
                                "--method", "org.kde.StatusNotifierItem.ContextMenu", "200", "30")
        self.assertEqual(call.returncode, 0, call.stderr)
        wait_for(lambda: program.windows()["trayMenu"]["visible"], 10, "the tray menu")
        time.sleep(0.5)
        self.shot("tray-menu.png")
        # Escape closes it again.
        self.session.keys("Escape")
        wait_for(lambda: not program.windows()["trayMenu"]["visible"], 10, "the tray menu closed")
        self.session.run("gdbus", "call", "--session", "--dest", item, "--object-path", "/StatusNotifierItem",
                         "--method", "org.kde.StatusNotifierItem.ContextMenu", "200", "30")
        wait_for(lambda: program.windows()["trayMenu"]["visible"], 10, "the tray menu again")
        time.sleep(0.5)
        # Its last entry is "Quit Fennimar": a click on the menu's last row chooses it.
        shot = os.path.join(self.session.tmp, "menu.ppm")
        self.session.run("grim", "-t", "ppm", shot)
        _, height, rows = read_ppm(shot)
        box = drawn_box([row[190:800] for row in rows[20:500]], rows[height - 1][0])
        self.assertIsNotNone(box, "the menu on the screen")
        self.session.click(190 + box[0] + 40, 20 + box[3] - 18)
        self.assertEqual(program.process.wait(30), 0, program.stderr())
        self.assertNotIn("CRITICAL", program.stderr())

    def test_quit_from_the_command_line_and_the_window(self):
        program = self.start_program("--hidden")
        program.wait_loaded()
        done = program.launch("quit")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(program.process.wait(30), 0, program.stderr())
        # The web process's warning about the settings portal (none runs here) is kept back.
        self.assertNotIn("portal", program.stderr())
        self.assertEqual(program.launch("quit").returncode, 3, "nothing left to quit")
        # The settings view's Quit, for a desktop without a tray.
        again = self.start_program()
        again.wait_loaded()
        again.js("[...document.querySelectorAll('button')].find(b => b.textContent.trim() === 'Settings').click();"
                 " return true")
        wait_for(lambda: "Quit Fennimar" in again.page_text(), 30, "the Quit row in the settings view")
        again.js("setTimeout(() => [...document.querySelectorAll('button')].find(b => b.textContent.trim() === 'Quit')"
                 ".click(), 0); return true")
        self.assertEqual(again.process.wait(30), 0, again.stderr())

    def tray_item(self, program):
        names = self.session.run("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                 "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListNames").stdout
        wanted = f"org.kde.StatusNotifierItem-{program.process.pid}-"
        for name in names.replace("'", " ").replace(",", " ").split():
            if name.startswith(wanted):
                return name
        return None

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


def read_ppm(path):
    """(width, height, rows of (r, g, b)) of a binary PPM, as grim writes it."""
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:]
    rows = [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)] for y in range(height)]
    return width, height, rows


def drawn_box(rows, background, least=40):
    """(left, top, right, bottom) of what differs from the background, exclusive at the far ends:
    the rows and columns with at least `least` such pixels, so that a mouse pointer drawn on the
    screenshot does not count."""
    differs = lambda pixel: max(abs(a - b) for a, b in zip(pixel, background)) > 24
    marks = [[differs(p) for p in row] for row in rows]
    ys = [y for y, row in enumerate(marks) if sum(row) >= least]
    xs = [x for x in range(len(rows[0])) if sum(marks[y][x] for y in range(len(rows))) >= least]
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs and ys else None


@unittest.skipUnless(have_sway() and shutil.which("foot"), "sway, wl-clipboard, grim, Xwayland or foot is not installed")
class SwayDesktopTest(SessionTestCase):
    """What a sway user meets beyond the clipboard: pastes that suit the window in front, the tray
    menu, the main window coming forward, clicks outside the quick window and where it stands.
    One session with a small output (1280 × 600) and one program for all."""

    @classmethod
    def setUpClass(cls):
        binaries = {"fennimar": BINARY, "client": CLIENT, "target": PASTE_TARGET}
        cls.share_session(WaylandSession(binaries, width=1280, height=600,
                                         bindings=[("Ctrl+Alt+v", "{fennimar} --quick")]), cls.open_program)

    @classmethod
    def open_program(cls):
        cls.program = WaylandProgram(cls.session, ["--hidden"])
        cls.program.wait_loaded()

    def tearDown(self):
        super().tearDown()
        wait_for(lambda: not self.program.windows()["quick"]["visible"] or self.hide_quick(), 10, "the quick window hidden")

    def hide_quick(self):
        self.program.call("hide_quick")
        return False

    def target(self, *args):
        target = PasteTarget(self.session, False, *args)
        self.started.append(target)
        return target

    def open_quick_with(self, text):
        self.session.wl_copy(text)
        wait_for(lambda: text in [c[2] for c in clips(self.program)], 30, f"{text!r} in the history")
        self.session.keys("ctrl+alt+v")
        wait_for(lambda: self.program.windows()["quick"]["visible"], 10, "the quick window")
        wait_for(lambda: text in self.program.page_text("quick"), 10, "the clip in the quick window")

    def test_quick_paste_into_foot_and_into_an_app_on_the_users_list(self):
        # foot reads Ctrl+V as "the next key literally": it gets Ctrl+Shift+V, by its app id.
        out = os.path.join(self.session.home, f"foot-{time.monotonic_ns()}.txt")
        foot = self.session.start("foot", "--app-id", "foot", "--", "bash", "--norc", "--noprofile", "-c",
                                  f'read -r line; printf %s "$line" > {out}.part; mv {out}.part {out}',
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started.append(foot)
        wait_for(lambda: self.session.focused_app() == "foot", 30, "foot in front")
        text = f"pasted into foot {time.monotonic_ns()}"
        self.open_quick_with(text)
        self.session.keys("Return")
        wait_for(lambda: not self.program.windows()["quick"]["visible"], 10, "the quick window to close")
        wait_for(lambda: self.session.focused_app() == "foot", 10, "foot in front again")
        time.sleep(0.5)
        self.session.keys("Return")
        wait_for(lambda: os.path.exists(out), 10, "bash in foot to read the pasted line")
        with open(out) as f:
            self.assertEqual(f.read(), text)
        foot.wait(10)

        # An app the user named in "Paste with Ctrl+Shift+V in these apps", by its app id.
        info = self.program.call("app_info")
        self.assertTrue(info["windowInFront"], "sway names the window in front")
        self.program.call("save_settings", {"settings": {**info["settings"], "ctrlShiftVApps": ["Sample-Terminal"]}})
        target = self.target("--app-id", "sample-terminal")
        wait_for(lambda: self.session.focused_app() == "sample-terminal", 30, "the listed app in front")
        self.open_quick_with(f"for the listed app {time.monotonic_ns()}")
        self.session.keys("Return")
        wait_for(lambda: "key ctrl+shift+v" in target.read(), 10, "Ctrl+Shift+V in the listed app")
        self.assertNotIn("key ctrl+v", target.read())

    def test_a_click_outside_the_quick_window_closes_it_and_reaches_the_window_clicked(self):
        target = self.target()
        self.open_quick_with(f"clicked away from {time.monotonic_ns()}")
        clicks = target.read().count("clicked")
        # The quick window stands over the middle; the text field of the target fills the output.
        self.session.click(60, 560)
        wait_for(lambda: not self.program.windows()["quick"]["visible"], 10, "the quick window to close")
        wait_for(lambda: target.read().count("clicked") > clicks, 10, "the click in the target window")
        # The keyboard went with it: typing goes into the target, not the quick window's search.
        self.session.keys("text:typed-after")
        wait_for(lambda: target.text().endswith("typed-after"), 10, "the typing in the target")

    def test_show_brings_the_main_window_forward_from_behind_another(self):
        self.assertEqual(self.program.launch("--show").returncode, 0)
        wait_for(lambda: self.session.focused_app() == "fennimar", 30, "the main window in front")
        # Another window over it: both tabbed in one container, the other one in front.
        self.session.swaymsg("layout", "tabbed")
        self.target()
        wait_for(lambda: self.session.focused_app() not in (None, "fennimar"), 30, "the other window in front")
        self.assertEqual(self.program.launch("--show").returncode, 0)
        wait_for(lambda: self.session.focused_app() == "fennimar", 10, "the main window in front again")

        # From the quick window's "Open Fennimar": the overlay closes and gives the keyboard up.
        self.target()
        wait_for(lambda: self.session.focused_app() not in (None, "fennimar"), 30, "the other window in front")
        self.open_quick_with(f"opened from quick {time.monotonic_ns()}")
        self.program.js("[...document.querySelectorAll('button')].find(b => b.textContent.trim() === 'Open Fennimar')"
                        ".click(); return true", "quick")
        wait_for(lambda: not self.program.windows()["quick"]["visible"], 10, "the quick window to close")
        wait_for(lambda: self.session.focused_app() == "fennimar", 10, "the main window in front")
        wait_for(lambda: self.program.windows()["main"]["active"], 10, "the main window to have the keyboard")
        self.session.swaymsg("layout", "splith")
        self.program.js("[...document.querySelectorAll('button')].find(b => b.textContent.trim() === 'Settings')"
                        ".click(); return true")
        wait_for(lambda: "exec fennimar --hidden" in self.program.page_text(), 30, "sway's start-up line")
        text = self.program.page_text()
        self.assertIn("doesn’t start apps from autostart entries", text)
        self.assertNotIn("only in an X11 session", text)
        # The line's Copy button puts exactly the line on the clipboard.
        self.program.js("document.querySelector('[aria-label=\"Copy the start-up line\"]').click(); return true")
        wait_for(lambda: self.session.wl_paste() == "exec fennimar --hidden", 10, "the line on the clipboard")
        self.program.js("document.querySelector('[aria-label=\"Copy the sway line\"]').click(); return true")
        wait_for(lambda: self.session.wl_paste() == "bindsym Ctrl+Alt+v exec fennimar --quick", 10,
                 "the binding on the clipboard")
        # The settings view alone on the small output, at its sway parts.
        self.session.swaymsg("[app_id=fennimar]", "fullscreen", "enable")
        time.sleep(1.0)
        self.session.screenshot(os.path.join(ARTIFACTS, "sway-settings.png"))
        self.program.js("document.querySelector('[aria-label=\"Start-up and look\"]').scrollIntoView(); return true")
        time.sleep(1.0)
        self.session.screenshot(os.path.join(ARTIFACTS, "sway-settings-start-up.png"))
        self.session.swaymsg("[app_id=fennimar]", "fullscreen", "disable")

    def test_ctrl_c_copies_the_clip_and_export_to_asks_where(self):
        text = f"copied with ctrl+c {time.monotonic_ns()}"
        self.session.wl_copy(text)
        wait_for(lambda: text in [c[2] for c in clips(self.program)], 30, "the copy in the history")
        self.session.wl_copy("something else")
        self.assertEqual(self.program.launch("--show").returncode, 0)
        wait_for(lambda: self.session.focused_app() == "fennimar", 30, "the main window in front")
        self.program.js("[...document.querySelectorAll('button')].find(b => b.textContent.trim().startsWith('All copies'))"
                        "?.click(); return true")
        wait_for(lambda: text in self.program.page_text(), 30, "the clip in the list")
        clip_id = [c[0] for c in clips(self.program) if c[2] == text][0]
        self.program.js(f"document.querySelector('[data-clip-id=\"{clip_id}\"]').click(); "
                        "document.activeElement.blur(); return true")
        wait_for(lambda: self.session.wl_paste() == "something else", 10, "the other text on the clipboard")
        # Ctrl+C with a clip selected and no text: the clip, as plain text, not WebKit's own data.
        self.session.keys("ctrl+c")
        wait_for(lambda: self.session.wl_paste() == text, 10, "the clip on the clipboard")
        types = self.session.run("wl-paste", "--list-types").stdout
        self.assertNotIn("org.webkitgtk.WebKit.custom-pasteboard-data", types)

        # Export to…: the desktop's file chooser (GTK's own here, no portal runs), in the home
        # folder, as the account has neither Downloads nor Documents.
        self.program.js("[...document.querySelectorAll('button')].find(b => b.textContent.trim() === 'Settings').click();"
                        " return true")
        wait_for(lambda: "Export to…" in self.program.page_text(), 30, "the settings view")
        before = set(os.listdir(self.program.home))
        self.program.js("[...document.querySelectorAll('button')].find(b => b.textContent.trim() === 'Export to…')"
                        ".click(); return true")
        wait_for(lambda: self.session.focused_app() == "fennimar" and self.focused_title() == "Export history", 30,
                 "the file chooser")
        time.sleep(0.5)
        self.session.screenshot(os.path.join(ARTIFACTS, "export-chooser.png"))
        self.session.keys("Return")
        wait_for(lambda: [n for n in set(os.listdir(self.program.home)) - before if n.startswith("Fennimar-export-")],
                 30, "the export in the home folder")
        wait_for(lambda: "Saved to " + self.program.home in self.program.page_text(), 10, "the toast")

    def focused_title(self):
        node = self.session.focused_node()
        return node.get("name") if node else None

    def quick_box(self, output):
        """Where the quick window stands on an output, in the output's pixels, from a screenshot of
        it over an empty workspace (kept as a PNG among the artifacts too)."""
        shot = os.path.join(self.session.tmp, "quick.ppm")
        self.session.run("grim", "-t", "ppm", "-o", output, shot)
        width, height, rows = read_ppm(shot)
        return width, height, drawn_box(rows, rows[height - 1][0])

    def test_the_quick_window_stands_a_third_of_the_way_down_inside_its_output(self):
        # An empty workspace beneath, so that only the quick window is drawn (and the mouse pointer).
        self.session.swaymsg("workspace", "quick-place")
        second = []
        cases = [
            ("small", "HEADLESS-1", 1, [("output", "HEADLESS-1", "mode", "1280x600", "scale", "1")]),
            ("scale-2", "HEADLESS-1", 2, [("output", "HEADLESS-1", "mode", "1920x1080", "scale", "2")]),
            # Two outputs of different heights: it stands on the focused one, by that one's height.
            ("second", "HEADLESS-2", 1, [("output", "HEADLESS-1", "mode", "1920x1080", "scale", "1", "position", "0", "0"),
                                         ("create_output",),
                                         ("output", "HEADLESS-2", "mode", "1280x600", "position", "1920", "0"),
                                         ("focus", "output", "HEADLESS-2")]),
        ]
        try:
            for name, output, scale, commands in cases:
                for command in commands:
                    self.session.swaymsg(*command)
                    if command[0] == "create_output":
                        second.append(output)
                time.sleep(0.5)
                self.open_quick_with(f"placed on the {name} output {time.monotonic_ns()}")
                time.sleep(1.0)
                width, height, box = self.quick_box(output)
                png = os.path.join(self.session.tmp, "quick.png")
                self.session.run("grim", "-o", output, png)
                os.makedirs(ARTIFACTS, exist_ok=True)
                shutil.copy(png, os.path.join(ARTIFACTS, f"quick-{name}-output.png"))
                self.assertIsNotNone(box, f"{name}: the quick window on the screenshot")
                left, top, right, bottom = box
                self.assertGreaterEqual(top, 0)
                self.assertLessEqual(bottom, height, f"{name}: its foot inside the output")
                self.assertLessEqual(abs((left + right) - width), 2 * scale, f"{name}: centred across")
                self.assertLessEqual(abs(top - (height - (bottom - top)) // 3), 2 * scale,
                                     f"{name}: a third of the way down")
                self.hide_quick()
                wait_for(lambda: not self.program.windows()["quick"]["visible"], 10, "the quick window hidden")
        finally:
            for output in second:
                self.session.swaymsg("output", output, "disable")
            self.session.swaymsg("output", "HEADLESS-1", "mode", "1280x600", "scale", "1", "position", "0", "0")
            self.session.swaymsg("focus", "output", "HEADLESS-1")
            self.session.swaymsg("workspace", "1")


class CompositorEndsTest(unittest.TestCase):
    """A session of its own, since the test ends its compositor."""

    def test_the_compositor_ending_ends_the_program_with_the_store_closed(self):
        # SIGTERM as a display manager ends a session (sway then closes its clients' connections
        # itself), SIGKILL as a crash does.
        for ending in (signal.SIGTERM, signal.SIGKILL):
            with self.subTest(ending=ending.name):
                self.end_the_compositor(ending)

    def end_the_compositor(self, ending):
        session = WaylandSession({"fennimar": BINARY})
        program = WaylandProgram(session, ["--hidden"])
        try:
            program.wait_loaded()
            session.wl_copy("Copied before the compositor went")
            wait_for(lambda: any(c[2] == "Copied before the compositor went" for c in clips(program)), 30,
                     "the copy to be recorded")
            self.assertTrue(os.path.exists(os.path.join(program.data_dir, "fennimar.db-wal")))
            sway = session.processes[1]
            sway.send_signal(ending)
            sway.wait(10)
            # Not GDK's own end ("Error flushing display: Broken pipe", code 1), which leaves the
            # store open. (The web process, which shares standard error, may still say so of its
            # own connection as it ends.)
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
    (BINARY, CLIENT), ARTIFACTS, rest = options("wayland", "--binary", "--client")
    run(rest)


if __name__ == "__main__":
    main()
