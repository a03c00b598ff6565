"""What the compositor sessions of the end-to-end tests share (sway, GNOME Shell, KWin), and the
test cases and command line that run in them.

A session runs as an unprivileged user (the compositors refuse root or drop what root may do,
and CI runs as root). Everything its programs need lives in one temporary folder that the user
owns: the runtime directory (mode 0700, made before any bus starts), a home, copies of the
binaries under test (the build tree may sit where that user cannot read). The test itself stays
root and reads the program's database and probe socket directly.
"""
import argparse
import json
import os
import pwd
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shell"))
from desktop import stop_processes, wait_for  # noqa: E402

TEST_USER = "fennimar-test"
# The variables of the desktop the tests run in, which no session of theirs may inherit.
OUTSIDE_VARIABLES = ("DBUS_", "XDG_", "WAYLAND_", "SWAYSOCK", "GDK_", "DESKTOP_", "XAUTHORITY")


def session_user():
    """(uid, gid) of the user the session runs as: this user, or a system user made for the
    tests when running as root."""
    if os.geteuid() != 0:
        return os.getuid(), os.getgid()
    for _ in range(3):
        try:
            entry = pwd.getpwnam(TEST_USER)
            return entry.pw_uid, entry.pw_gid
        except KeyError:
            # Two tests may add it at once; one of them wins.
            subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", TEST_USER],
                           capture_output=True)
    entry = pwd.getpwnam(TEST_USER)
    return entry.pw_uid, entry.pw_gid


class CompositorSession:
    """The folders, the user and the processes of one session; a compositor's class starts it."""

    def make_folders(self, prefix, binaries):
        """The session's folder (`tmp`) with `run` (XDG_RUNTIME_DIR), `home` and `bin`, where
        `binaries` (name: path) are copied to, as `self.bin[name]`."""
        self.uid, self.gid = session_user()
        self.tmp = tempfile.mkdtemp(prefix=prefix)
        os.chmod(self.tmp, 0o755)
        self.processes = []
        self.logs = []
        self.runtime = self.mkdir("run", 0o700)
        self.home = self.mkdir("home", 0o755)
        self.bin_dir = self.mkdir("bin", 0o755)
        self.bin = {}
        for name, path in binaries.items():
            copy = os.path.join(self.bin_dir, os.path.basename(path))
            shutil.copy(path, copy)  # without any file capability
            os.chmod(copy, 0o755)
            self.bin[name] = copy
            # The program loads its desktop module from beside it.
            module = os.path.join(os.path.dirname(path), "fennimar-desktop.so")
            if name == "fennimar" and os.path.exists(module):
                shutil.copy(module, os.path.join(self.bin_dir, "fennimar-desktop.so"))
                os.chmod(os.path.join(self.bin_dir, "fennimar-desktop.so"), 0o755)

    def mkdir(self, name, mode):
        path = os.path.join(self.tmp, name)
        os.mkdir(path)
        os.chmod(path, mode)
        os.chown(path, self.uid, self.gid)
        return path

    def log(self, name):
        """A log file of the session's folder, open for a process's output."""
        log = open(os.path.join(self.tmp, name), "wb")
        self.logs.append(log)
        return log

    def as_user(self, command):
        if os.geteuid() != 0:
            return list(command)
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups", "--", *command]

    def base_env(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith(OUTSIDE_VARIABLES)}
        env.pop("DISPLAY", None)
        env.update({"HOME": self.home, "XDG_RUNTIME_DIR": self.runtime, "NO_AT_BRIDGE": "1", "LANG": "C.UTF-8"})
        return env

    def start_bus(self):
        """A session bus of the session's user; its address."""
        bus = subprocess.Popen(self.as_user(["dbus-daemon", "--session", "--nofork", "--print-address=1"]),
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.base_env())
        self.processes.append(bus)
        return bus.stdout.readline().decode().strip()

    def session_variables(self, env_file, compositor, log_name, name, timeout):
        """The variables that a program the compositor started wrote to `env_file` (`env` output)
        once the compositor was up: its displays' names differ from run to run."""
        wait_for(lambda: os.path.exists(env_file) or compositor.poll() is not None, timeout, f"{name} to start")
        if compositor.poll() is not None:
            with open(os.path.join(self.tmp, log_name), errors="replace") as f:
                raise RuntimeError(f"{name} did not start: " + f.read()[-2000:])
        with open(env_file) as f:
            return dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)

    def screenshot(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shot = os.path.join(self.tmp, "shot.png")
        self.take_screenshot(shot)
        shutil.copy(shot, path)

    def close(self):
        stop_processes(self.processes)
        for log in self.logs:
            log.close()
        # wl-copy and Xwayland may outlive the compositor for a moment.
        subprocess.run(["pkill", "-u", str(self.uid), "-f", self.tmp], capture_output=True)
        shutil.rmtree(self.tmp, ignore_errors=True)


def database_rows(program, query):
    """The rows of `query` (fixed SQL) in the program's database, read-only; none before the
    program has made it."""
    path = os.path.join(program.data_dir, "fennimar.db")
    if not os.path.exists(path):
        return []
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=10)
    try:
        return db.execute(query).fetchall()
    finally:
        db.close()


class PrintingWindow:
    """A test window that prints a line a state ("focused", ...) and JSON strings for its text;
    started by a subclass, which waits for it to have the focus."""

    def __init__(self, process, what):
        self.lines = []
        self.process = process
        os.set_blocking(self.process.stdout.fileno(), False)
        wait_for(lambda: "focused" in self.read(), 30, f"{what} to have the focus")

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


class SessionTestCase(unittest.TestCase):
    """Checks in one session (`cls.session`) and, where a class starts one, one program
    (`cls.program`) for all of them; what a check starts goes to `self.started` and is closed
    after it."""

    artifacts = None  # where screenshots go: set by options()
    session = program = None

    @classmethod
    def share_session(cls, session, set_up=lambda: None):
        """`session` for every check of the class and what `set_up` starts in it, all closed
        again if that fails (tearDownClass runs only after a setUpClass that ended well)."""
        cls.session = session
        try:
            set_up()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.program is not None:
            cls.program.stop()
        if cls.session is not None:
            cls.session.close()

    def setUp(self):
        self.started = []

    def tearDown(self):
        for thing in self.started:
            if hasattr(thing, "stop"):
                thing.stop()
            elif hasattr(thing, "close"):
                thing.close()
            else:
                thing.kill()
                thing.wait()

    def shot(self, name):
        self.session.screenshot(os.path.join(self.artifacts, name))


def options(suite, *required):
    """The suite's command line: `required` are its options (as "--binary"), returned as absolute
    paths in that order, then --artifacts (where screenshots go, artifacts/<suite>) and the rest,
    for run()."""
    parser = argparse.ArgumentParser()
    for option in required:
        parser.add_argument(option, required=True)
    parser.add_argument("--artifacts", default=os.path.join(os.getcwd(), "artifacts", suite))
    args, rest = parser.parse_known_args()
    SessionTestCase.artifacts = args.artifacts
    return [os.path.abspath(getattr(args, option[2:])) for option in required], args.artifacts, rest


def run(rest):
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
