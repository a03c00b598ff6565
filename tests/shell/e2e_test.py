"""End-to-end tests of the desktop program `fennimar` on a private X11 desktop.

Each test starts the real program with its own HOME and data directory, on an Xvfb screen of
1920 × 1080 with openbox and a session bus that this file starts (desktop.py). The pages are
read through the program's test probe (FENNIMAR_TEST_PROBE), the windows through xwininfo and
xdotool. Screenshots go to FENNIMAR_ARTIFACTS (default: artifacts/shell in the build tree).

    e2e_test.py --binary build/src/app/shell/test/fennimar [unittest arguments]
"""
import argparse
import json
import os
import signal
import sqlite3
import subprocess
import sys
import threading
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, Program, fill_history, have_xvfb, log_files, processes_of, wait_for  # noqa: E402

BINARY = None
ARTIFACTS = None
HERE = os.path.dirname(os.path.abspath(__file__))
MAIN, QUICK = "Fennimar", "Fennimar quick paste"
SKIP_REASON = "Xvfb is not installed: the desktop program's end-to-end tests need it"


@unittest.skipUnless(have_xvfb(), SKIP_REASON)
class DesktopProgramTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(1920, 1080)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def setUp(self):
        self.programs = []
        self.helpers = []

    def tearDown(self):
        for program in self.programs:
            program.stop()
        for helper in self.helpers:
            if helper.poll() is None:
                helper.kill()
                helper.wait()

    def start(self, *args, **kwargs):
        program = Program(self.desktop, BINARY, args, **kwargs)
        self.programs.append(program)
        return program

    def start_ready(self, *args, **kwargs):
        program = self.start(*args, **kwargs)
        program.wait_ready()
        return program

    def helper(self, *args):
        process = subprocess.Popen(["/usr/bin/python3", *args], env=self.desktop.env(), stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True)
        self.helpers.append(process)
        # Its lines, read on a thread so that a wait never blocks on a silent helper.
        process.lines = []

        def read():
            for line in process.stdout:
                process.lines.append(line.strip())

        threading.Thread(target=read, daemon=True).start()
        return process

    def clip_texts(self, program):
        return [row["preview"] for row in program.call("list_clips", {"query": {}})]

    def copy_and_wait(self, program, text):
        self.desktop.set_clipboard(text)
        wait_for(lambda: text in self.clip_texts(program), 20, f"the watcher to record {text!r}")

    def quick_position(self, program):
        info = self.desktop.window_info(program.quick_window())
        return info["x"], info["y"]

    def expected_quick_position(self, program):
        x, y, w, h = self.desktop.work_area()
        info = self.desktop.window_info(program.quick_window())
        return x + (w - info["width"]) // 2, y + (h - info["height"]) // 3

    # --- start-up and single instance ---

    def test_second_launch_shows_the_first_instance_and_exits(self):
        first = self.start_ready("--hidden")
        self.assertFalse(first.viewable(MAIN))
        second = subprocess.run([BINARY, "--some-ignored-argument"], env=first.env, capture_output=True, timeout=60)
        self.assertEqual(second.returncode, 0, second.stderr)
        wait_for(lambda: first.viewable(MAIN), 20, "the first instance's main window to show")
        self.assertEqual(processes_of(BINARY, first.data_dir), [first.process.pid])
        self.assertTrue(first.running())

    def first_frame_colours(self, program, name):
        """Waits for the main window to be on the screen, takes a picture of it at once, and
        gives the number of colours in the list's area."""
        wid = wait_for(lambda: program.viewable(MAIN) and program.main_window(), 60, "the main window", interval=0.01)
        shot = os.path.join(ARTIFACTS, name)
        os.makedirs(ARTIFACTS, exist_ok=True)
        self.desktop.run("import", "-window", str(wid), shot)
        out = self.desktop.run("convert", shot, "-crop", "540x420+250+140", "+repage", "-format", "%k", "info:")
        return int(out.stdout.strip())

    def test_the_main_window_first_shows_with_its_page_drawn(self):
        program = self.start()
        self.assertGreater(self.first_frame_colours(program, "first-frame-start.png"), 1,
                           "the first picture of the main window is one flat colour")
        program.stop()
        # Started hidden, the first show draws out of sight first too.
        hidden = self.start("--hidden")
        wait_for(lambda: hidden.page_ready("main"), 60, "the main page")
        subprocess.run([BINARY], env=hidden.env, capture_output=True, timeout=60)
        self.assertGreater(self.first_frame_colours(hidden, "first-frame-shown.png"), 1,
                           "the first picture of the main window is one flat colour")

    def test_the_main_window_maps_with_its_list_already_drawn(self):
        # A history whose rows read the same for a while (their times are days back), and an
        # empty clipboard, so that no capture at start changes the list after the window maps.
        self.desktop.set_clipboard("")
        program = self.start_ready("--hidden")
        fill_history(program, 30)
        db = sqlite3.connect(os.path.join(program.data_dir, "fennimar.db"))
        db.execute("UPDATE clips SET created_at = created_at - 3 * 86400000, used_at = used_at - 3 * 86400000")
        db.commit()
        db.close()
        # The pointer away from the window, so that no row is drawn hovered.
        self.desktop.run("xdotool", "mousemove", "0", "0")
        # The start-up trace tells when the window first drew on the screen.
        program = self.start(home=program.home, env={"FENNIMAR_TRACE_START": "1"})

        def steps():
            return [line.split(" ms ", 1)[1].rsplit(" (", 1)[0] for line in program.stderr().splitlines()
                    if line.startswith("fennimar start:")]
        wait_for(lambda: "main first draw on the screen" in steps(), 60, "the main window's first draw", interval=0.01)
        # xdotool's search can miss a window while GTK's short-lived helper windows come and go
        # beside it, so it is asked again until it answers.
        wid = wait_for(program.main_window, 30, "the main window's id", interval=0.01)
        shots = []
        for name in ("list-at-map.png", "list-settled.png"):
            shot = os.path.join(ARTIFACTS, name)
            os.makedirs(ARTIFACTS, exist_ok=True)
            # The list column's rows, below its title, search and time chips.
            self.desktop.run("import", "-window", str(wid), "-crop", "460x400+250+220", "+repage", shot)
            shots.append(shot)
            time.sleep(1.5)
        differ = self.desktop.run("compare", "-metric", "AE", *shots, "null:")
        self.assertEqual(differ.stderr.strip().split()[0], "0",
                         "the list's area changed after the window mapped: its first frame lacked the list")
        self.assertGreater(int(self.desktop.run("convert", shots[0], "-format", "%k", "info:").stdout.strip()), 2)
        # The page had its list before the window mapped (the steps are written as they come).
        order = steps()
        self.assertLess(order.index("main list in the document"), order.index("main mapped"), order)

    def start_watching_the_quick_window(self, *args, **kwargs):
        """Starts the program and watches it until it is ready. The quick window draws its first
        frame mapped outside the screen once its page has loaded: it must never be on the screen."""
        program = self.start(*args, **kwargs)
        on_screen = []

        def ready():
            if program.viewable(QUICK):
                info = self.desktop.window_info(program.quick_window())
                if info["x"] + info["width"] > 0 and info["y"] + info["height"] > 0:
                    on_screen.append(info)
            return program.page_ready("main") and program.page_ready("quick") and program.quick_warmed_up()
        wait_for(ready, 60, "the pages and the quick window's first frame", interval=0.01)
        self.assertEqual(on_screen, [])
        return program

    def test_hidden_argument_and_start_hidden_setting_map_no_window(self):
        program = self.start_watching_the_quick_window("--hidden")
        time.sleep(1.0)  # give a wrongly shown window the time to map
        self.assertFalse(program.viewable(MAIN))
        self.assertFalse(program.viewable(QUICK))
        settings = program.call("app_info")["settings"]
        settings["startHidden"] = True
        program.call("save_settings", {"settings": settings})
        program.stop()

        again = self.start_watching_the_quick_window(home=program.home)
        time.sleep(1.0)
        self.assertFalse(again.viewable(MAIN))
        self.assertFalse(again.viewable(QUICK))

    def test_without_a_session_bus_the_program_runs_alone(self):
        program = self.start_ready(bus=False)
        wait_for(lambda: program.viewable(MAIN), 20, "the main window")
        lines = [line for line in program.stderr().splitlines() if "single-instance is off" in line]
        self.assertEqual(len(lines), 1, program.stderr())

    # --- the page bridge ---

    def test_copied_text_appears_in_the_main_window_without_reload(self):
        program = self.start_ready()
        wait_for(lambda: program.viewable(MAIN), 20, "the main window")
        program.js("window.__loadedOnce = true; return true")
        text = "Copied in another program 4711"
        self.desktop.set_clipboard(text)
        wait_for(lambda: text in program.page_text("main"), 20, "the copied text in the main window's list")
        self.assertTrue(program.js("return window.__loadedOnce === true"), "the page was reloaded")

    def test_commands_answer_and_fail_with_their_error_text(self):
        program = self.start_ready("--hidden")
        info = program.call("app_info")
        self.assertEqual(info["version"], "1.0.0")
        self.assertEqual(info["dataDir"], program.data_dir)
        with self.assertRaisesRegex(RuntimeError, "That clip is gone"):
            program.call("copy_clip", {"id": 999, "paste": False})
        self.assertGreater(program.js("return document.styleSheets[0].cssRules.length"), 0, "the stylesheet was refused")
        csp = program.js("""
            const r = await fetch(location.href); return r.headers.get('Content-Security-Policy');""")
        self.assertTrue(csp.startswith("default-src 'self'; img-src 'self' data:;"), csp)

    def test_scheme_serves_only_bundled_files(self):
        program = self.start_ready("--hidden")
        # The URL parser resolves "..", so no path leaves the bundle; the program refuses the
        # escaped forms and names that are not bundled files.
        for url in ["fennimar://app/nothing.js", "fennimar://app/assets/", "fennimar://app/assets/missing.css",
                    "fennimar://app/%2Fetc%2Fpasswd", "fennimar://app/assets%2F..%2Findex.html",
                    "fennimar://other/index.html", "fennimar://app:8080/index.html"]:
            status = program.js(f"""
                try {{ const r = await fetch('{url}'); return r.ok ? 'served' : 'status ' + r.status; }}
                catch (e) {{ return 'refused'; }}""")
            self.assertNotEqual(status, "served", url)
        self.assertEqual(program.js("return (await fetch('fennimar://app/index.html')).ok"), True)

    def test_navigation_and_new_windows_are_refused(self):
        program = self.start_ready()
        wait_for(lambda: program.viewable(MAIN), 20, "the main window")

        def windows():
            return set(self.desktop.run("xdotool", "search", "--all", "--pid", str(program.process.pid),
                                        "--name", ".").stdout.split())

        before = windows()
        program.js("window.__stayed = true; location.href = 'https://example.com/'; return true")
        program.js("window.open('fennimar://app/index.html'); window.open('https://example.com/'); return true")
        time.sleep(1.0)
        self.assertEqual(program.js("return location.href + ' ' + window.__stayed"), "fennimar://app/index.html true")
        self.assertEqual(windows(), before)

    def test_a_long_command_leaves_the_windows_responsive(self):
        first = self.start_ready("--hidden")
        fill_history(first, 30000)
        program = self.start_ready(home=first.home)
        wait_for(lambda: program.viewable(MAIN), 20, "the main window")
        # Sealing a large history holds the store lock for a good while.
        program.js("""
            window.__frames = 0;
            (function tick() { window.__frames++; requestAnimationFrame(tick); })();
            window.__long = window.webkit.messageHandlers.ipc.postMessage(
                {cmd: 'vault_enable', args: {passphrase: 'correct horse battery'}}).then(() => 'done', e => String(e));
            window.__longDone = false; window.__long.then(() => { window.__longDone = true; });
            return true""")
        answered = 0
        frames_before = program.js("return window.__frames")
        while not program.js("return window.__longDone"):
            start = time.monotonic()
            program.call("open_main")  # a command that needs no store lock
            self.assertLess(time.monotonic() - start, 5.0)
            answered += 1
        frames_after = program.js("return window.__frames")
        self.assertGreater(answered, 0, "the long command ended before another could be sent")
        self.assertGreater(frames_after, frames_before, "the page did not repaint")
        self.assertEqual(program.js("return await window.__long"), "done")

    def test_a_start_in_the_tray_with_the_vault_locked_says_so_once(self):
        program = self.start_ready("--hidden")
        program.call("vault_enable", {"passphrase": "correct horse"})
        program.stop()
        server = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "notifications.py"), "--click"],
                                  env=self.desktop.env(), stdout=subprocess.PIPE, text=True)
        self.helpers.append(server)
        self.assertEqual(server.stdout.readline().strip(), "ready")
        locked = self.start_ready("--hidden", home=program.home)
        shown = json.loads(server.stdout.readline())
        self.assertEqual(shown["summary"], "Fennimar is locked")
        self.assertEqual(shown["body"],
                         "Nothing you copy is saved until you unlock it. Open Fennimar and enter your passphrase.")
        # Clicking it opens the main window, on its lock screen.
        wait_for(lambda: locked.viewable(MAIN), 20, "the main window after the click")
        wait_for(lambda: "passphrase" in locked.page_text().lower(), 20, "the lock screen")
        locked.stop()
        # Started with its window, the lock screen says it: no notification.
        again = self.start_ready(home=program.home)
        wait_for(lambda: again.viewable(MAIN), 20, "the main window")
        time.sleep(1.0)
        os.set_blocking(server.stdout.fileno(), False)
        self.assertIsNone(server.stdout.readline() or None)

    # --- windows ---

    def test_closing_the_main_window_hides_it_and_open_main_shows_it(self):
        program = self.start_ready()
        main = wait_for(lambda: program.viewable(MAIN) and program.main_window(), 20, "the main window")
        self.desktop.run("xdotool", "windowactivate", "--sync", str(main))
        self.desktop.key("alt+F4")  # openbox's close binding: the window manager's close request
        wait_for(lambda: not program.viewable(MAIN), 20, "the main window to hide")
        time.sleep(0.5)
        self.assertTrue(program.running())
        program.call("open_main")
        wait_for(lambda: program.viewable(MAIN), 20, "the main window to show again")

    def test_shortcut_toggles_the_quick_window_at_its_place(self):
        program = self.start_ready("--hidden")
        self.desktop.run("xdotool", "mousemove", "960", "540")
        self.desktop.key("ctrl+alt+v")
        wait_for(lambda: program.viewable(QUICK), 20, "the quick window to show")
        wait_for(lambda: self.quick_position(program) == self.expected_quick_position(program), 20,
                 "the quick window at its place")
        size = lambda: (lambda info: (info["width"], info["height"]))(self.desktop.window_info(program.quick_window()))
        wait_for(lambda: size() == (720, 480), 20, "the quick window at its size")
        wait_for(lambda: self.desktop.active_window() == program.quick_window(), 20, "the quick window's focus")
        self.desktop.key("ctrl+alt+v")
        wait_for(lambda: not program.viewable(QUICK), 20, "the quick window to hide")

        # Another window taking the focus hides it too.
        target = self.helper(os.path.join(HERE, "paste_target.py"))
        target_id = wait_for(lambda: self.desktop.run("xdotool", "search", "--name", "^Paste target$").stdout.split(),
                             20, "the test window")[0]
        self.desktop.key("ctrl+alt+v")
        wait_for(lambda: program.viewable(QUICK), 20, "the quick window to show again")
        self.desktop.run("xdotool", "windowactivate", target_id)
        wait_for(lambda: not program.viewable(QUICK), 20, "the quick window to hide when it loses the focus")

    def test_the_shortcut_right_after_escape_shows_the_quick_window_to_stay(self):
        # Hiding the window reports its focus-out a moment later; it must not hide the window
        # the next press shows. Pressed at once, as a hand that changes its mind does.
        program = self.start_ready("--hidden")
        for cycle in range(5):
            self.desktop.key("ctrl+alt+v")
            wait_for(lambda: program.viewable(QUICK), 20, f"the quick window to show ({cycle})")
            wait_for(lambda: self.desktop.active_window() == program.quick_window(), 20, "the quick window's focus")
            self.desktop.key("Escape")
            wait_for(lambda: not program.viewable(QUICK), 20, f"Escape to hide the quick window ({cycle})")
            self.desktop.key("ctrl+alt+v")
            wait_for(lambda: program.viewable(QUICK), 20, f"the quick window to show again ({cycle})")
            wait_for(lambda: self.desktop.active_window() == program.quick_window(), 20, "the quick window's focus")
            held_until = time.monotonic() + 0.5
            while time.monotonic() < held_until:
                self.assertTrue(program.viewable(QUICK), f"the quick window hid by itself ({cycle})")
            self.desktop.key("Escape")
            wait_for(lambda: not program.viewable(QUICK), 20, f"Escape to hide the quick window ({cycle})")

    def paste_setup(self):
        program = self.start_ready("--hidden")
        self.copy_and_wait(program, "pasted by Fennimar")
        self.desktop.set_clipboard("   ")  # the clipboard now holds something else (blank texts are not recorded)
        target = self.helper(os.path.join(HERE, "paste_target.py"))
        wait_for(lambda: "focused" in target.lines, 20, "the test window's focus")
        self.desktop.key("ctrl+alt+v")
        wait_for(lambda: program.viewable(QUICK), 20, "the quick window")
        wait_for(lambda: self.desktop.active_window() == program.quick_window(), 20, "the quick window's focus")
        return program, target

    def assert_pasted(self, program, target):
        wait_for(lambda: json.dumps("pasted by Fennimar") in target.lines, 20, "the test window to receive the paste")
        wait_for(lambda: self.desktop.clipboard() == "pasted by Fennimar", 20, "the clip on the clipboard")
        wait_for(lambda: not program.viewable(QUICK), 20, "the quick window hidden")

    def test_shortcut_places_the_quick_window_in_the_work_area_left_by_a_panel(self):
        panel = self.helper(os.path.join(HERE, "panel.py"), "100", "48")
        wait_for(lambda: "docked" in panel.lines, 20, "the test panel")
        wait_for(lambda: self.desktop.work_area() == (100, 48, 1820, 1032), 20, "the work area left by the panel")
        program = self.start_ready("--hidden")
        self.desktop.run("xdotool", "mousemove", "960", "540")
        self.desktop.key("ctrl+alt+v")
        wait_for(lambda: program.viewable(QUICK), 20, "the quick window to show")
        # x + (w - 720) / 2, y + (h - 480) / 3 of the work area, not of the whole screen.
        wait_for(lambda: self.quick_position(program) == (100 + 550, 48 + 184), 20, "the quick window at its place")

    def test_copy_clip_with_paste_from_the_quick_window_pastes_into_the_window_in_front(self):
        program, target = self.paste_setup()
        clip = program.call("list_clips", {"query": {}}, "quick")[0]
        self.assertEqual(clip["preview"], "pasted by Fennimar")
        program.call("copy_clip", {"id": clip["id"], "paste": True}, "quick")
        self.assert_pasted(program, target)

    def test_enter_in_the_quick_window_pastes_into_the_window_in_front(self):
        program, target = self.paste_setup()
        # The clip is the first entry and highlighted, and the search field has the focus.
        wait_for(lambda: program.js("""
            const row = document.querySelector('[role=option][aria-selected="true"]');
            return !!row && row.textContent.includes('pasted by Fennimar')
                && document.activeElement === document.querySelector('.quick-field')""", "quick", 5),
                 20, "the clip highlighted in the quick window")
        self.desktop.key("Return")
        self.assert_pasted(program, target)

    def test_enter_pastes_the_newest_clip_under_a_pointer_left_over_the_quick_list(self):
        # People leave the pointer anywhere: the window opens under it, and the entry drawn
        # there must not become the one Enter pastes.
        program = self.start_ready("--hidden")
        for i in range(8):
            self.copy_and_wait(program, f"an older clip {i}")
        self.copy_and_wait(program, "pasted by Fennimar")
        self.desktop.set_clipboard("   ")
        target = self.helper(os.path.join(HERE, "paste_target.py"))
        wait_for(lambda: "focused" in target.lines, 20, "the test window's focus")
        # The quick window (720 x 480) opens at (600, 200) on this screen; its fifth entry lies
        # about 230 px below its top edge.
        self.desktop.run("xdotool", "mousemove", "760", "430")
        self.desktop.key("ctrl+alt+v")
        wait_for(lambda: program.viewable(QUICK), 20, "the quick window")
        wait_for(lambda: self.desktop.active_window() == program.quick_window(), 20, "the quick window's focus")
        info = self.desktop.window_info(program.quick_window())
        x, y = 760 - info["x"], 430 - info["y"]
        under = wait_for(lambda: program.js(f"""
            const row = document.elementFromPoint({x}, {y})?.closest('.quick-item');
            return row ? row.id : null""", "quick", 5), 20, "an entry under the pointer")
        self.assertNotEqual(under, "quick-entry-0")
        # Whatever the window system and the engine report for the still pointer meanwhile.
        time.sleep(0.5)
        selected = program.js("""
            return document.querySelector('[role=option][aria-selected="true"]')?.textContent ?? null""", "quick", 5)
        self.assertIn("pasted by Fennimar", selected)
        self.desktop.key("Return")
        self.assert_pasted(program, target)

    def test_shift_delete_in_the_quick_window_and_ctrl_z_bring_the_clip_back_as_it_was(self):
        # The real window's keys: Delete stays the search field's, Shift+Delete deletes the
        # highlighted clip and shows the undo toast, and Ctrl+Z brings the clip back while it stands.
        program = self.start_ready("--hidden")
        self.copy_and_wait(program, "an older clip")
        self.copy_and_wait(program, "kept by the undo")
        older, kept = [row["id"] for row in program.call("list_clips", {"query": {}})][::-1]
        folder = program.call("save_folder", {"id": None, "name": "Work", "color": "#3b82f6"})
        program.call("pin_clips", {"ids": [kept], "pinned": True})
        program.call("move_clips", {"ids": [kept], "folder": folder})
        before = program.call("list_clips", {"query": {}})
        self.desktop.key("ctrl+alt+v")
        wait_for(lambda: program.viewable(QUICK), 20, "the quick window")
        wait_for(lambda: self.desktop.active_window() == program.quick_window(), 20, "the quick window's focus")
        shown = lambda: program.js("""
            return {entries: [...document.querySelectorAll('.quick-item')].map((e) => e.dataset.entry),
                    selected: document.querySelector('[role=option][aria-selected="true"]')?.dataset.entry ?? null,
                    toasts: [...document.querySelectorAll('.toast > span')].map((t) => t.textContent)}""", "quick", 5)
        wait_for(lambda: shown()["selected"] == f"clip-{kept}", 20, "the pinned clip highlighted")
        self.desktop.key("Delete", "shift+Delete")
        wait_for(lambda: shown() == {"entries": [f"clip-{older}"], "selected": f"clip-{older}", "toasts": ["Deleted"]},
                 20, "the clip gone and the undo toast")
        # Delete alone took nothing: only the highlighted clip went.
        self.assertEqual([row["id"] for row in program.call("list_clips", {"query": {}})], [older])
        self.desktop.key("ctrl+z")
        wait_for(lambda: program.call("list_clips", {"query": {}}) == before, 20, "the clip back with its pin and folder")
        wait_for(lambda: shown() == {"entries": [f"clip-{kept}", f"clip-{older}"], "selected": f"clip-{kept}", "toasts": []},
                 20, "the clip back in the quick window")

    def quick_paste_into_xterm(self, program, text, *xterm_options, wm_class="XTerm"):
        """Picks `text` in the quick window over an xterm whose shell writes what it receives,
        presses Enter, and gives back what the shell received."""
        self.desktop.set_clipboard("   ")
        received = os.path.join(self.desktop.tmp, f"xterm-{time.monotonic_ns()}.txt")
        terminal = subprocess.Popen(["xterm", *xterm_options, "-e", "sh", "-c", f"stty -icanon -echo; cat > {received}"],
                                    env=self.desktop.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.helpers.append(terminal)
        wait_for(lambda: f'"{wm_class}"' in self.desktop.run("xprop", "-id", str(self.desktop.active_window() or 0),
                                                            "WM_CLASS").stdout, 20, "xterm in front")
        self.desktop.key("ctrl+alt+v")
        wait_for(lambda: program.viewable(QUICK), 20, "the quick window")
        wait_for(lambda: program.js(f"""
            const row = document.querySelector('[role=option][aria-selected="true"]');
            return !!row && row.textContent.includes({json.dumps(text)})""", "quick", 5),
                 20, "the clip highlighted in the quick window")
        self.desktop.key("Return")
        def received_text():
            with open(received) as f:
                return f.read()
        wait_for(lambda: received_text() == text, 20, "xterm to receive the clip")

    def test_enter_in_the_quick_window_pastes_into_a_terminal(self):
        # xterm pastes with Shift+Insert from the primary selection; Ctrl+V would have typed a
        # control character and eaten the next key. The shell in it writes what it receives.
        program = self.start_ready("--hidden")
        self.copy_and_wait(program, "echo pasted-into-xterm")
        self.quick_paste_into_xterm(program, "echo pasted-into-xterm")

    def test_a_terminal_the_user_names_gets_ctrl_shift_v(self):
        # A terminal Fennimar does not know, set up to paste the clipboard with Ctrl+Shift+V and
        # nothing with Shift+Insert: only the user's list makes quick paste reach it.
        program = self.start_ready("--hidden")
        info = program.call("app_info")
        program.call("save_settings", {"settings": {**info["settings"], "ctrlShiftVApps": [" myterm "]}})
        self.copy_and_wait(program, "echo pasted-with-ctrl-shift-v")
        keys = "#override Ctrl Shift <Key>V: insert-selection(CLIPBOARD)\\n Shift <Key>Insert: ignore()"
        self.quick_paste_into_xterm(program, "echo pasted-with-ctrl-shift-v", "-class", "Myterm",
                                    "-xrm", f"*VT100.translations: {keys}", wm_class="Myterm")

    # --- selected text ---

    def test_selected_text_is_recorded_only_when_kept_also_from_a_drag_in_xterm(self):
        program = self.start_ready("--hidden")
        info = program.call("app_info")
        self.assertTrue(info["primarySelection"])
        self.assertFalse(info["settings"]["keepSelectedText"])
        unkept = f"selected while off {time.monotonic_ns()}"
        subprocess.Popen(["xclip", "-selection", "primary", "-i"], stdin=subprocess.PIPE, env=self.desktop.env(),
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).communicate(unkept.encode(), timeout=10)
        time.sleep(1.5)  # longer than a selection takes to settle
        self.copy_and_wait(program, f"copied meanwhile {time.monotonic_ns()}")
        self.assertNotIn(unkept, self.clip_texts(program))

        program.call("save_settings", {"settings": {**info["settings"], "keepSelectedText": True}})
        # What is selected when the watcher first sees the switch on stays out; a poll is 450 ms.
        time.sleep(1.0)
        # A person selects words in xterm with the mouse: xterm takes PRIMARY at each step.
        words = f"words{time.monotonic_ns()} picked by mouse"
        terminal = subprocess.Popen(["xterm", "-geometry", "80x5+100+100", "-e", "sh", "-c",
                                     f"printf '%s\\n' '{words}'; sleep 60"],
                                    env=self.desktop.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.helpers.append(terminal)
        wait_for(lambda: "XTerm" in self.desktop.run("xprop", "-id", str(self.desktop.active_window() or 0),
                                                     "WM_CLASS").stdout, 20, "xterm in front")
        window = str(self.desktop.active_window())
        time.sleep(0.5)  # the shell's line drawn
        # Pressed on the first character, dragged in steps past the last one (6 × 13 px characters).
        left, top = 2 + 3, 2 + 6
        self.desktop.run("xdotool", "mousemove", "--window", window, str(left), str(top), "mousedown", "1")
        for column in range(1, len(words) + 1):
            self.desktop.run("xdotool", "mousemove", "--window", window, str(left + 6 * column), str(top))
        self.desktop.run("xdotool", "mouseup", "1")
        wait_for(lambda: words in self.clip_texts(program), 20, "the selection in the history")
        partial = [t for t in self.clip_texts(program) if t != words and words.startswith(t)]
        self.assertEqual(partial, [], "a step of the drag was recorded")
        self.assertNotIn(unkept, self.clip_texts(program))

    # --- the global shortcut taken by another client ---

    def test_a_taken_shortcut_leaves_the_program_running_and_a_free_one_can_be_saved(self):
        grabber = self.helper(os.path.join(HERE, "grab_key.py"), "v", str(4 | 8))  # Control + Mod1 (Alt)
        wait_for(lambda: "grabbed" in grabber.lines, 20, "the other client's grab")
        program = self.start_ready("--hidden")
        lines = [line for line in program.stderr().splitlines() if "as a shortcut" in line]
        self.assertEqual(lines, ["Couldn't use Ctrl+Alt+V as a shortcut (BadAccess (attempt to access private "
                                 "resource denied)). Another app may already use it."], program.stderr())
        settings = program.call("app_info")["settings"]
        settings["shortcut"] = "Ctrl+Shift+V"
        self.assertEqual(program.call("save_settings", {"settings": settings})["settings"]["shortcut"], "Ctrl+Shift+V")
        self.desktop.key("ctrl+shift+v")
        wait_for(lambda: program.viewable(QUICK), 20, "the quick window on the new shortcut")
        settings["shortcut"] = "Ctrl+Alt+V"
        with self.assertRaisesRegex(RuntimeError, r"^Couldn't use Ctrl\+Alt\+V as a shortcut \(BadAccess"):
            program.call("save_settings", {"settings": settings})

    # --- formats kept beside the text, and the clipboard kept when its owner quits ---

    def offer(self, offers):
        """Another program's copy offering each MIME type with its bytes (GTK 4, as a browser or
        a file manager offers them); gives the running source once it owns the clipboard."""
        args = []
        for n, (mime, data) in enumerate(offers.items()):
            path = os.path.join(self.desktop.tmp, f"offer-{time.monotonic_ns()}-{n}")
            with open(path, "wb") as f:
                f.write(data)
            args.append(f"{mime}=@{path}")
        source = self.helper(os.path.join(HERE, "clipboard_source.py"), *args)
        wait_for(lambda: "offered" in source.lines, 20, "the source to own the clipboard")
        return source

    def xclip_out(self, target):
        done = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", target], env=self.desktop.env(),
                              capture_output=True, timeout=10)
        return done.stdout if done.returncode == 0 else None

    def targets(self):
        out = self.xclip_out("TARGETS")
        return out.decode().split() if out else []

    def clip_of(self, program, preview):
        rows = [r for r in program.call("list_clips", {"query": {}}) if r["preview"] == preview]
        return rows[0] if rows else None

    def test_formats_and_files_come_back_as_they_were_and_outlive_their_program(self):
        program = self.start_ready("--hidden")
        plain_names = ["UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"]
        html = '<meta charset="utf-8"><h1>Title</h1><p><b>Bold</b> <a href="https://example.com">link</a></p>' \
               '<table><tr><td>1</td><td>2</td></tr></table>'.encode()
        text = "Title\nBold link\n1\t2"
        source = self.offer({"text/html": html, "text/plain;charset=utf-8": text.encode()})
        wait_for(lambda: self.clip_of(program, "Title"), 20, "the formatted copy in the history")
        formatted = self.clip_of(program, "Title")
        self.assertEqual(formatted["kind"], "text")
        self.assertEqual(self.xclip_out("text/html"), html)

        # Picked again, from the program: every format and every plain-text name.
        self.desktop.set_clipboard("something else")
        wait_for(lambda: self.clip_of(program, "something else"), 20, "the next copy")
        program.call("copy_clip", {"id": formatted["id"], "paste": False})
        wait_for(lambda: "text/html" in self.targets(), 20, "the program to offer text/html")
        for name in plain_names:
            self.assertIn(name, self.targets())
            self.assertEqual(self.xclip_out(name), text.encode(), name)
        self.assertEqual(self.xclip_out("text/html"), html)
        # Plain text only, from the command line.
        done = subprocess.run([BINARY, "copy", "--plain", str(formatted["id"])], env=program.env, capture_output=True,
                              text=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        wait_for(lambda: "text/html" not in self.targets(), 20, "the plain copy")
        self.assertEqual(self.xclip_out("UTF8_STRING"), text.encode())
        self.assertEqual(len(program.call("list_clips", {"query": {}})), 2, "nothing recorded twice")

        # Files as Nautilus and Thunar offer them.
        folder = os.path.join(self.desktop.tmp, "Fichiers à copier")
        os.makedirs(folder, exist_ok=True)
        paths = [os.path.join(folder, name) for name in ("Report 2026.pdf", "notes.txt")]
        for path in paths:
            open(path, "w").close()
        uris = ["file://" + urllib.parse.quote(path) for path in paths]
        gnome = ("copy\n" + "\n".join(uris)).encode()
        uri_list = "".join(uri + "\r\n" for uri in uris).encode()
        source.kill()
        source = self.offer({"x-special/gnome-copied-files": gnome, "text/uri-list": uri_list,
                             "text/plain;charset=utf-8": "\n".join(paths).encode()})
        wait_for(lambda: self.clip_of(program, "Report 2026.pdf, notes.txt"), 20, "the files in the history")
        files = self.clip_of(program, "Report 2026.pdf, notes.txt")
        self.assertEqual(files["kind"], "files")
        self.assertEqual([r["id"] for r in program.call("list_clips", {"query": {"text": "notes"}})], [files["id"]])
        source.kill()
        program.call("copy_clip", {"id": formatted["id"], "paste": False})
        program.call("copy_clip", {"id": files["id"], "paste": False})
        wait_for(lambda: "x-special/gnome-copied-files" in self.targets(), 20, "the program to offer the files")
        self.assertEqual(self.xclip_out("x-special/gnome-copied-files"), gnome)
        self.assertEqual(self.xclip_out("text/uri-list"), uri_list)
        self.assertEqual(self.xclip_out("UTF8_STRING"), "\n".join(paths).encode())

        # A program that quits without a word, and one that asks the clipboard manager first.
        for how, sig in (("vanishes", signal.SIGTERM), ("asks to be kept", signal.SIGUSR1)):
            kept_html = f"<i>kept when its program {how}</i>".encode()
            kept_text = f"kept when its program {how}"
            source = self.offer({"text/html": kept_html, "text/plain;charset=utf-8": kept_text.encode()})
            wait_for(lambda: self.clip_of(program, kept_text), 20, "the copy in the history")
            quit_at = time.monotonic()
            source.send_signal(sig)
            if sig == signal.SIGUSR1:
                wait_for(lambda: "stored" in source.lines or any(l.startswith("not") for l in source.lines), 20,
                         "the source's store to finish")
                self.assertIn("stored", source.lines)
            source.wait(timeout=20)
            wait_for(lambda: self.xclip_out("text/html") == kept_html, 20, "the clipboard back")
            print(f"clipboard back {time.monotonic() - quit_at:.3f} s after its program {how}", file=sys.stderr)
            self.assertEqual(self.xclip_out("UTF8_STRING"), kept_text.encode())
            for name in plain_names:
                self.assertIn(name, self.targets())
        rows = program.call("list_clips", {"query": {}})
        self.assertEqual(len(rows), 5, [r["preview"] for r in rows])
        self.assertEqual(sum(r["uses"] for r in rows if r["preview"].startswith("kept when")), 0)

    # --- the end of the program ---

    def test_import_from_the_settings_view_reads_the_file_picked_in_the_chooser(self):
        program = self.start_ready()
        wait_for(lambda: program.viewable(MAIN), 20, "the main window")
        old = {"app": "Fennimar", "version": 1, "folders": [], "snippets": [], "pictureTexts": [],
               "clips": [{"createdAt": 1000, "folderId": None, "kind": "text", "pinned": True,
                          "text": "from an old export", "uses": 1}]}
        path = os.path.join(program.home, "old-export.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(old, f)
        program.js("[...document.querySelectorAll('button')].find(b => b.textContent === 'Settings').click(); return true")
        wait_for(lambda: program.js("return [...document.querySelectorAll('button')].some(b => /Import/.test(b.textContent))"),
                 20, "the settings view")
        program.js("const b = [...document.querySelectorAll('button')].find(b => /Import/.test(b.textContent));"
                   " b.scrollIntoView(); b.click(); return true")
        wait_for(lambda: self.desktop.run("xdotool", "search", "--name", "Import history").stdout.strip(), 20,
                 "the file chooser")
        self.desktop.key("ctrl+l")
        self.desktop.run("xdotool", "type", "--delay", "20", path)
        self.desktop.key("Return")
        wait_for(lambda: [(r["preview"], r["pinned"]) for r in program.call("list_clips", {"query": {}})]
                 == [("from an old export", True)], 20, "the imported clip")
        wait_for(lambda: "Imported 1 clip" in program.page_text("main"), 20, "the toast")

    def stored_texts(self, program):
        db = sqlite3.connect(os.path.join(program.data_dir, "fennimar.db"))
        try:
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchone()[0], "ok")
            return [row[0] for row in db.execute("SELECT text FROM clips")]
        finally:
            db.close()

    def test_a_session_ending_closes_the_store_and_the_program_ends_with_0(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                program = self.start_ready("--hidden")
                text = f"Copied before {sig.name}"
                self.copy_and_wait(program, text)
                self.assertIn("fennimar.db-wal", log_files(program.data_dir))
                program.process.send_signal(sig)
                self.assertEqual(program.process.wait(30), 0, program.stderr())
                self.assertEqual(log_files(program.data_dir), [])
                self.assertIn(text, self.stored_texts(program))

    def test_a_fatal_start_up_error_after_the_store_opened_closes_it(self):
        # The test probe's socket cannot be made in a folder that does not exist: a fatal step
        # that comes after the store was opened and written to.
        program = self.start(env={"FENNIMAR_TEST_PROBE": "/nonexistent/fennimar/probe.sock"})
        self.assertEqual(program.process.wait(60), 1)
        self.assertIn("error while running Fennimar: the test probe's socket could not be opened", program.stderr())
        self.assertTrue(os.path.exists(os.path.join(program.data_dir, "fennimar.db")))
        self.assertEqual(log_files(program.data_dir), [])

    def test_a_kill_in_the_middle_of_captures_keeps_every_committed_clip(self):
        program = self.start_ready("--hidden")
        committed = [f"Committed clip {i}" for i in range(5)]
        for text in committed:
            self.copy_and_wait(program, text)
        # More copies, one every half poll, the last ones still in the watcher's hands.
        for i in range(12):
            self.desktop.set_clipboard(f"Clip in flight {i}")
            time.sleep(0.225)
        program.process.kill()
        program.process.wait(30)
        self.assertEqual(set(committed) - set(self.stored_texts(program)), set())
        again = self.start_ready("--hidden", home=program.home)
        self.assertEqual(set(committed) - set(self.clip_texts(again)), set())

    # --- screenshots of both windows in both themes ---

    def test_screenshots_of_both_windows_in_both_themes(self):
        program = self.start_ready()
        wait_for(lambda: program.viewable(MAIN), 20, "the main window")
        for text in ["https://example.com/a/link", "#3366ff", "A longer piece of text copied from an editor"]:
            self.copy_and_wait(program, text)
        for theme in ["light", "dark"]:
            settings = program.call("app_info")["settings"]
            settings["theme"] = theme
            program.call("save_settings", {"settings": settings})
            time.sleep(1.0)
            self.desktop.screenshot(os.path.join(ARTIFACTS, f"main-{theme}.png"))
            program.call("toggle_quick_window")
            wait_for(lambda: program.viewable(QUICK), 20, "the quick window")
            time.sleep(1.0)
            self.desktop.screenshot(os.path.join(ARTIFACTS, f"quick-{theme}.png"))
            program.call("hide_quick")
            wait_for(lambda: not program.viewable(QUICK), 20, "the quick window to hide")


def main():
    global BINARY, ARTIFACTS
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--artifacts", default=os.environ.get("FENNIMAR_ARTIFACTS", "artifacts/shell"))
    args, rest = parser.parse_known_args()
    BINARY = os.path.abspath(args.binary)
    ARTIFACTS = os.path.abspath(args.artifacts)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
