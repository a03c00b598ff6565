"""End-to-end tests of `fennimar COMMAND`, the command line of the running program.

Each command runs as a user would type it, against the real program on the private X11
desktop of desktop.py (Xvfb, openbox, a session bus of its own). What a command did is checked
where the user would see it: the main window's page, the clipboard (xclip), the tray menu (a
stand-in StatusNotifierWatcher, tests/tray/tray_support.py), the files written.

    cli_test.py --binary build/src/app/shell/test/fennimar [unittest arguments]
"""
import argparse
import json
import os
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tray"))
from desktop import Desktop, Program, have_xvfb, processes_of, wait_for  # noqa: E402

BINARY = None
MAIN = "Fennimar"
SKIP_REASON = "Xvfb is not installed: the command line's end-to-end tests need it"


def png(width, height):
    """A PNG of that size, every pixel the same orange."""
    raw = b"".join(b"\x00" + b"\xff\x80\x00\xff" * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def png_size(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", data[:16]
    return struct.unpack(">II", data[16:24])


@unittest.skipUnless(have_xvfb(), SKIP_REASON)
class CommandLineTest(unittest.TestCase):
    """Most tests share one running program (started shown, with a tray watcher); each leaves
    it as it found it: recording, unlocked."""

    @classmethod
    def setUpClass(cls):
        from tray_support import Gio, Watcher
        cls.desktop = Desktop(1280, 800)
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        cls.bus = Gio.DBusConnection.new_for_address_sync(cls.desktop.bus_address, flags, None, None)
        cls.watcher = Watcher(cls.bus)
        cls.watcher.start()
        cls.program = Program(cls.desktop, BINARY)
        cls.program.wait_ready()
        wait_for(lambda: cls.program.viewable(MAIN), 30, "the main window")
        cls.tray = cls.watcher.wait_for_registration(timeout=60)

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()
        cls.watcher.stop()
        cls.bus.close_sync(None)
        cls.desktop.close()

    def fennimar(self, *args, stdin=b"", env=None, program=None, timeout=60):
        """Runs `fennimar ARGS` as the program's user would: its HOME, data directory and bus."""
        return subprocess.run([BINARY, *args], input=stdin, env=env or (program or self.program).env,
                              capture_output=True, timeout=timeout)

    def ok(self, *args, **kwargs):
        done = self.fennimar(*args, **kwargs)
        self.assertEqual(done.returncode, 0, f"fennimar {' '.join(args)}: {done.stderr.decode()}")
        return done.stdout

    def at_terminal(self, *args):
        """What `fennimar ARGS` writes when its output is a terminal (a pseudo-terminal here)."""
        import pty
        leader, follower = pty.openpty()
        try:
            done = subprocess.run([BINARY, *args], stdin=subprocess.DEVNULL, stdout=follower, stderr=subprocess.PIPE,
                                  env=self.program.env, timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr)
            os.close(follower)
            follower = None
            out = b""
            while True:
                try:
                    chunk = os.read(leader, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                out += chunk
            return out
        finally:
            if follower is not None:
                os.close(follower)
            os.close(leader)

    def add(self, text):
        return json.loads(self.ok("add", "--json", stdin=text.encode()))

    # --- the history ---

    def test_add_from_a_pipe_shows_in_the_main_window_without_reload(self):
        self.program.js("window.__loadedOnce = true; return true")
        text = "Piped into Fennimar 8231"
        line = self.ok("add", stdin=(text + "\n").encode()).decode()
        self.assertRegex(line, rf"^\d+  text    just now     {text}\n$")
        wait_for(lambda: text in self.program.page_text("main"), 20, "the added text in the main window's list")
        self.assertTrue(self.program.js("return window.__loadedOnce === true"), "the page was reloaded")
        row = self.program.call("list_clips", {"query": {"text": "8231"}})[0]
        self.assertEqual((row["preview"], row["source"], row["kind"]), (text, "command line", "text"))
        # Classified as a copy would be.
        self.assertEqual(self.add("https://example.com/cli")["kind"], "link")

    def test_list_and_search_match_list_clips(self):
        for text in ["alpha list entry", "beta list entry", "#3366ff", "gamma other"]:
            self.add(text)
        pinned = self.add("pinned list entry")
        self.ok("pin", str(pinned["id"]))
        for args, query in [(["list"], {}),
                            (["list", "--limit", "3"], {"limit": 3}),
                            (["list", "--kind", "color"], {"kind": "color"}),
                            # The window's words for the kinds, and British spelling.
                            (["list", "--kind", "colour"], {"kind": "color"}),
                            (["list", "--kind", "Colours"], {"kind": "color"}),
                            (["list", "--pinned"], {"pinned": True}),
                            (["search", "list", "entry"], {"text": "list entry"}),
                            (["search", "entry", "--limit", "2"], {"text": "entry", "limit": 2})]:
            expected = self.program.call("list_clips", {"query": query})
            self.assertEqual(json.loads(self.ok(*args, "--json")), expected, args)
            lines = self.ok(*args).decode().splitlines()
            self.assertEqual([int(line.split()[0]) for line in lines], [row["id"] for row in expected], args)
            for line, row in zip(lines, expected):
                self.assertTrue(line.endswith("  " + row["preview"]), line)
        self.ok("unpin", str(pinned["id"]))
        self.assertFalse(self.program.call("clip_detail", {"id": pinned["id"], "full": False})["pinned"])

    def test_list_of_a_folder_by_its_name(self):
        folder = self.program.call("save_folder", {"id": None, "name": "Receipts", "color": "#ff8800"})
        clip = self.add("filed receipt 77")
        self.program.call("move_clips", {"ids": [clip["id"]], "folder": folder})
        lines = self.ok("list", "--folder", "receipts").decode().splitlines()
        self.assertEqual([int(line.split()[0]) for line in lines], [clip["id"]])
        missing = self.fennimar("list", "--folder", "Nowhere")
        self.assertEqual((missing.returncode, missing.stderr), (1, b"There's no folder called Nowhere\n"))

    def test_copy_puts_the_text_on_the_clipboard_and_get_prints_it_whole(self):
        text = "copied back by the command line\nsecond line"
        clip = self.add(text)
        self.assertEqual(self.ok("get", str(clip["id"])), text.encode())
        self.ok("copy", str(clip["id"]))
        wait_for(lambda: self.desktop.clipboard() == text, 20, "xclip to read the copied text")
        self.assertEqual(self.program.call("clip_detail", {"id": clip["id"], "full": False})["uses"], 1)

    def test_get_shows_control_characters_to_a_terminal_and_keeps_them_for_a_pipe(self):
        import pty
        text = "alert \x1b[31mred\x1b[0m\tinvoice\u202egnp.exe\nnext line"
        clip = self.add(text)
        self.assertEqual(self.ok("get", str(clip["id"])), text.encode())
        pid, fd = pty.fork()
        if pid == 0:
            os.execve(BINARY, [BINARY, "get", str(clip["id"])], self.program.env)
        shown = b""
        while True:
            try:
                chunk = os.read(fd, 65536)
            except OSError:  # the terminal's other end closed
                break
            if not chunk:
                break
            shown += chunk
        os.close(fd)
        self.assertEqual(os.waitpid(pid, 0)[1], 0)
        # The terminal turns "\n" into "\r\n" on its way out.
        self.assertEqual(shown.decode().replace("\r\n", "\n"),
                         "alert \u241b[31mred\u241b[0m\tinvoice\u27e8U+202E\u27e9gnp.exe\nnext line\n")

    def test_paste_puts_the_clip_into_the_window_in_front(self):
        text = "pasted by the command line"
        clip = self.add(text)
        target = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "paste_target.py")], env=self.desktop.env(),
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        lines = []

        def read():
            for line in target.stdout:
                lines.append(line.strip())
        threading.Thread(target=read, daemon=True).start()
        try:
            wait_for(lambda: "focused" in lines, 20, "the test window's focus")
            self.ok("paste", str(clip["id"]))
            wait_for(lambda: json.dumps(text) in lines, 20, "the test window to receive the paste")
            self.assertEqual(self.desktop.clipboard(), text)
        finally:
            target.kill()
            target.wait()
            target.stdout.close()

    def test_get_of_a_picture_gives_the_stored_png(self):
        image = png(37, 23)
        path = os.path.join(self.desktop.tmp, "picture.png")
        with open(path, "wb") as f:
            f.write(image)
        subprocess.Popen(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", path], env=self.desktop.env(),
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).wait(10)
        row = wait_for(lambda: self.program.call("list_clips", {"query": {"kind": "image", "limit": 1}}), 20,
                       "the watcher to record the picture")[0]
        out = self.ok("get", str(row["id"]))
        self.assertEqual(png_size(out), (37, 23))
        self.assertEqual((row["width"], row["height"]), (37, 23))
        self.desktop.set_clipboard("")

    def test_delete_removes_the_clip(self):
        clip = self.add("to be deleted 5150")
        self.ok("delete", str(clip["id"]))
        self.assertEqual(self.program.call("list_clips", {"query": {"text": "5150"}}), [])
        gone = self.fennimar("delete", str(clip["id"]))
        self.assertEqual((gone.returncode, gone.stderr), (1, b"That clip is gone\n"))

    # --- recording, the vault, export, snippets ---

    def test_pause_shows_in_the_page_and_the_tray_and_resume_undoes_it(self):
        def recording_label():
            return self.program.js("return document.querySelector('.recording').textContent", "main", 5)

        def pause_checked(state):
            _, entries = self.tray.layout()
            return any(e.get("label") == "Pause recording" and e.get("toggle-state") == state for e in entries)
        try:
            self.ok("pause")
            wait_for(lambda: "Paused" in recording_label(), 20, "the page to show Paused")
            wait_for(lambda: pause_checked(1), 20, "the tray's Pause recording checked")
            self.assertTrue(self.program.call("app_info")["settings"]["paused"])
        finally:
            self.ok("resume")
        wait_for(lambda: "Recording" in recording_label(), 20, "the page to show recording again")
        wait_for(lambda: pause_checked(0), 20, "the tray's Pause recording unchecked")

    def test_a_copy_right_after_resume_is_recorded_and_one_during_the_pause_is_not(self):
        def texts():
            return [row["preview"] for row in self.program.call("list_clips", {"query": {"text": "pausecheck"}})]
        for attempt in range(3):
            during, after = f"pausecheck during {attempt}", f"pausecheck after {attempt}"
            self.ok("pause")
            self.desktop.set_clipboard(during)
            self.ok("resume")
            # At once, as a script would: no poll of the watcher need come between.
            self.desktop.set_clipboard(after)
            wait_for(lambda: after in texts(), 20, f"the copy right after resume ({attempt})")
            self.assertNotIn(during, texts())

    def test_lock_and_unlock_with_the_passphrase_on_standard_input(self):
        clip = self.add("sealed by the vault 4417")
        self.program.call("vault_enable", {"passphrase": "correct horse"}, timeout=120)
        try:
            self.ok("lock")
            self.assertEqual(self.program.call("app_info")["vault"], "locked")
            locked = [line for line in self.ok("list").decode().splitlines() if line.split()[0] == str(clip["id"])]
            self.assertEqual(len(locked), 1)
            self.assertTrue(locked[0].endswith("  Locked"), locked)
            refused = self.fennimar("get", str(clip["id"]))
            self.assertEqual((refused.returncode, refused.stderr), (1, b"Unlock Fennimar to see this\n"))
            wrong = self.fennimar("unlock", stdin=b"wrong horse\n", timeout=120)
            self.assertEqual(wrong.returncode, 1)
            self.assertTrue(wrong.stderr.strip(), "no message for a wrong passphrase")
            self.assertEqual(self.program.call("app_info")["vault"], "locked")
            self.ok("unlock", stdin=b"correct horse\n", timeout=120)
            self.assertEqual(self.program.call("app_info")["vault"], "unlocked")
            self.assertEqual(self.ok("get", str(clip["id"])), b"sealed by the vault 4417")
        finally:
            if self.program.call("app_info")["vault"] == "locked":
                self.program.call("vault_unlock", {"passphrase": "correct horse"}, timeout=120)
            self.program.call("vault_disable", {"passphrase": "correct horse"}, timeout=120)

    def test_export_to_a_file(self):
        self.add("exported by the command line")
        target = os.path.join(tempfile.mkdtemp(dir=self.desktop.tmp), "history.json")
        printed = self.ok("export", "--to", target).decode()
        self.assertEqual(printed, target + "\n")
        with open(target, encoding="utf-8") as f:
            exported = json.load(f)
        self.assertIn("exported by the command line", [clip["text"] for clip in exported["clips"]])

    def test_import_of_its_own_export_adds_nothing_and_a_damaged_file_changes_nothing(self):
        self.add("kept across an export and an import")
        target = os.path.join(tempfile.mkdtemp(dir=self.desktop.tmp), "history.json")
        self.ok("export", "--to", target)
        total = self.program.call("stats")["total"]
        self.assertEqual(self.ok("import", target).decode(), f"Added 0, already there {total}\n")
        damaged = target + ".damaged"
        with open(target, encoding="utf-8") as f, open(damaged, "w", encoding="utf-8") as out:
            out.write(f.read()[:-10])
        done = self.fennimar("import", damaged)
        self.assertEqual((done.returncode, done.stderr),
                         (1, b"That file isn't a Fennimar export (it's damaged or of another kind)\n"))
        missing = self.fennimar("import", target + ".gone")
        self.assertEqual(missing.returncode, 1)
        self.assertIn(b"No such file", missing.stderr)
        self.assertEqual(self.program.call("stats")["total"], total)

    def test_snippet_expands_and_copies(self):
        self.program.call("save_snippet", {"id": None, "name": "Signature", "keyword": "sig",
                                           "body": "Kind regards, {{Fennimar}}"})
        self.assertEqual(self.ok("snippet", "sig"), b"Kind regards, {Fennimar}")
        wait_for(lambda: self.desktop.clipboard() == "Kind regards, {Fennimar}", 20, "the snippet on the clipboard")
        missing = self.fennimar("snippet", "nope")
        self.assertEqual((missing.returncode, missing.stderr), (1, b"There's no snippet with the keyword nope\n"))
        # A keyword typed with or without the sign it was saved with.
        self.assertEqual(self.ok("snippet", ";sig"), b"Kind regards, {Fennimar}")
        self.program.call("save_snippet", {"id": None, "name": "Thanks", "keyword": ";ty", "body": "Thank you"})
        self.assertEqual(self.ok("snippet", "ty"), b"Thank you")
        # To a terminal the text ends its line.
        self.assertEqual(self.at_terminal("snippet", "ty"), b"Thank you\r\n")

    def test_sync_status_and_sync_now_in_the_running_program(self):
        self.assertEqual(self.ok("sync", "status"), b"Sync is off\n")
        folder = tempfile.mkdtemp(dir=self.desktop.tmp)
        self.program.call("sync_enable", {"folder": folder, "passphrase": "the command line's sync"})

        def files_of_changes():
            return [name for _, _, files in os.walk(folder) for name in files if name.endswith(".fen")]

        try:
            # The program's own background pass sends a change a few seconds after it.
            self.add("sent by the background pass")
            wait_for(files_of_changes, 30, "a file of changes written by the background pass")
            self.add("carried by the folder, from the command line")
            self.assertEqual(self.ok("sync", "now").decode(),
                             f"Sync is on: {folder}\nNo other computer has written to the folder yet\n")
            self.assertGreaterEqual(len(files_of_changes()), 1)
            self.assertEqual(json.loads(self.ok("sync", "status", "--json"))["lastError"], None)
        finally:
            self.program.call("sync_disable", {})
        self.assertEqual(self.ok("sync", "status"), b"Sync is off\n")

    # --- bad input ---

    def test_bad_input_gives_a_clear_message_and_a_non_zero_code_and_changes_nothing(self):
        before = self.program.call("stats")["total"]
        # The one thing that is wrong, the command's line of the usage, and where the rest is.
        usage = [(["frobnicate"], "there's no command called 'frobnicate'", None),
                 (["get", "abc"], "'abc' isn't a clip id (a whole number, as list shows it)", "fennimar get ID"),
                 (["copy"], "copy needs a clip id", "fennimar copy [--plain] ID"),
                 (["import"], "import needs one file name", "fennimar import FILE"),
                 (["list", "--kind", "colours!"],
                  "--kind is one of text, link, email, colour, number, code, path, picture or files, not 'colours!'",
                  "fennimar list [--limit N] [--kind KIND] [--pinned] [--folder NAME]"),
                 (["list", "--limit", "0"], "--limit needs a whole number from 1 up, not '0'",
                  "fennimar list [--limit N] [--kind KIND] [--pinned] [--folder NAME]"),
                 (["search", ""], "search needs a text to look for", "fennimar search TEXT [--limit N]"),
                 (["search"], "search needs a text to look for", "fennimar search TEXT [--limit N]")]
        for args, message, line in usage:
            done = self.fennimar(*args)
            self.assertEqual(done.returncode, 2, args)
            wanted = f"fennimar: {message}\n" + (f"usage: {line}\n" if line else "") + "see fennimar --help\n"
            self.assertEqual(done.stderr.decode(), wanted)
            self.assertEqual(done.stdout, b"")
        failures = [(["copy", "999999"], b"", b"That clip is gone\n"),
                    (["get", "999999"], b"", b"That clip is gone\n"),
                    (["pin", "999999"], b"", b"That clip is gone\n"),
                    (["add"], b"not \xff UTF-8", b"That text isn't valid UTF-8\n"),
                    (["add"], b" \n\t ", b"There's no text to add\n"),
                    (["add"], b"x" * (2 * 1024 * 1024 + 1), b"That text is too long to keep (over 2 MB)\n"),
                    (["add"], b"AKIAIOSFODNN7EXAMPLE", b"That text looks like a secret, and secrets aren't recorded\n")]
        for args, stdin, message in failures:
            done = self.fennimar(*args, stdin=stdin)
            self.assertEqual((done.returncode, done.stderr), (1, message), args)
        self.assertEqual(self.program.call("stats")["total"], before)

    def test_deeply_nested_arguments_are_refused_at_the_bus_and_the_page(self):
        from tray_support import Gio, GLib
        deep = '{"unused":' + "[" * 100000 + "]" * 100000 + "}"
        with self.assertRaises(GLib.Error) as refused:
            self.bus.call_sync("com.fennimar.app", "/com/fennimar/app/Commands", "com.fennimar.app.Commands", "Run",
                               GLib.Variant("(ss)", ("stats", deep)), GLib.VariantType("(s)"),
                               Gio.DBusCallFlags.NONE, 60000, None)
        self.assertIn("The request is nested too deeply", refused.exception.message)
        # The page's door: a value deeper than the limit, though not too deep to send.
        reply = self.program.js("""
            let args = 1;
            for (let i = 0; i < 200; i++) args = [args];
            try { return {ok: await window.webkit.messageHandlers.ipc.postMessage({cmd: "stats", args: {unused: args}})}; }
            catch (e) { return {error: e instanceof Error ? e.message : String(e)}; }""")
        self.assertEqual(reply, {"error": "The request is nested too deeply"})
        # Still running and answering.
        self.assertIn("total", self.program.call("stats"))
        self.assertEqual(self.program.process.poll(), None)

    def test_help_and_version(self):
        self.assertEqual(self.ok("--version"), b"fennimar 1.0.0\n")
        usage = self.ok("help")
        self.assertIn(b"list [--limit N]", usage)
        self.assertEqual(usage, self.ok("--help"))
        self.assertIn(b"\n  help ", usage, "help lists itself")
        self.assertIn(b"\n  quit ", usage)
        self.assertIn(b"standard input", usage)
        self.assertIn(b"keeps it private", usage)

    def test_lock_and_search_say_what_the_vault_allows(self):
        # No vault: lock says so, as unlock does.
        for command in ("lock", "unlock"):
            done = self.fennimar(command, stdin=b"whatever passphrase\n")
            self.assertEqual((done.returncode, done.stderr), (1, b"Encryption isn't on\n"), command)
        self.add("searched while locked 5151")
        self.program.call("vault_enable", {"passphrase": "correct horse"}, timeout=120)
        try:
            self.ok("lock")
            locked = self.fennimar("search", "5151")
            self.assertEqual((locked.returncode, locked.stderr, locked.stdout), (1, b"Unlock Fennimar first\n", b""))
            self.ok("unlock", stdin=b"correct horse\n", timeout=120)
            self.assertIn(b"searched while locked 5151", self.ok("search", "5151"))
        finally:
            if self.program.call("app_info")["vault"] == "locked":
                self.program.call("vault_unlock", {"passphrase": "correct horse"}, timeout=120)
            self.program.call("vault_disable", {"passphrase": "correct horse"}, timeout=120)

    def test_completion_words_come_from_the_running_program(self):
        folder = self.program.call("save_folder", {"id": None, "name": "Tax papers", "color": "#ff8800"})
        self.program.call("save_snippet", {"id": None, "name": "Address", "keyword": ";addr", "body": "1 Road"})
        clip = self.add("offered to bash 6262")
        self.assertIn(str(clip["id"]), self.ok("__complete", "ids").decode().splitlines())
        self.assertIn("Tax papers", self.ok("__complete", "folders").decode().splitlines())
        self.assertIn(";addr", self.ok("__complete", "keywords").decode().splitlines())
        self.program.call("delete_folder", {"id": folder})
        # Without a program: no words (the completion drops what is said on standard error).
        env = dict(self.program.env, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/fennimar-no-bus")
        alone = self.fennimar("__complete", "ids", env=env)
        self.assertEqual((alone.returncode, alone.stdout), (3, b""))


@unittest.skipUnless(have_xvfb(), SKIP_REASON)
class WithoutARunningProgramTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(1280, 800, window_manager=False)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def test_commands_that_need_the_program_end_with_3_and_add_starts_it_hidden(self):
        # A program object only for its HOME and environment: stopped before any command.
        idle = Program(self.desktop, "/bin/true")
        idle.process.wait(10)
        for args in (["list"], ["copy", "1"], ["pause"]):
            done = subprocess.run([BINARY, *args], env=idle.env, capture_output=True, timeout=60)
            self.assertEqual((done.returncode, done.stderr), (3, b"Fennimar isn't running\n"), args)
        self.assertEqual(processes_of(BINARY, idle.data_dir), [])

        # A pipe that reads to the end: the started program must not hold it open.
        done = subprocess.run([BINARY, "add"], input=b"started by a key binding", env=idle.env, capture_output=True,
                              timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        running = processes_of(BINARY, idle.data_dir)
        self.assertEqual(len(running), 1)
        try:
            listed = subprocess.run([BINARY, "list", "--json"], env=idle.env, capture_output=True, timeout=60)
            self.assertEqual([row["preview"] for row in json.loads(listed.stdout)], ["started by a key binding"])
            # Started hidden: no main window on the screen.
            time.sleep(1.0)
            shown = self.desktop.run("xdotool", "search", "--onlyvisible", "--pid", str(running[0]), "--name",
                                     "^Fennimar$").stdout.split()
            self.assertEqual(shown, [])
        finally:
            for pid in running:
                os.kill(pid, 15)
            wait_for(lambda: not processes_of(BINARY, idle.data_dir), 15, "the started program to end")

    def test_without_a_session_bus_commands_end_with_3(self):
        env = dict(self.desktop.env(bus=False), FENNIMAR_DATA_DIR=os.path.join(self.desktop.tmp, "nobus"))
        done = subprocess.run([BINARY, "list"], env=env, capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 3)
        self.assertTrue(done.stderr.startswith(b"Fennimar isn't running ("), done.stderr)


def main():
    global BINARY
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    args, rest = parser.parse_known_args()
    BINARY = os.path.abspath(args.binary)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
