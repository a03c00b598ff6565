"""The desktop program as the package installs it, run from the tree `dpkg-deb -x` extracted.

On a private X11 desktop (Xvfb, openbox, a session bus of its own):
- started with the source and build trees hidden from it, it shows its pages, which it can
  only have from its own binary, and start at login records the program that runs;
- started through its applications-menu entry (`gtk-launch com.fennimar.app`), it is the
  extracted program that runs, with its window icon, and the entry's icon comes from the
  package's hicolor theme.

The installed program has no test probe, so it is reached as a user's scripts reach it: through
its bus interface (what `fennimar COMMAND` uses); that its pages came up shows in the start-up
trace (FENNIMAR_TRACE_START), where the page's own first commands are answered. A probe socket
asked for with FENNIMAR_TEST_PROBE is never made.

Usage: program_test.py --root <extracted package> --source <source tree> --build <build tree>
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shell"))
from desktop import Desktop, Program, have_xvfb, processes_of, wait_for  # noqa: E402

ARGS = None
INSTALLED_ENV = {"FENNIMAR_TRACE_START": "1"}


def run_command(program, cmd, args=None):
    """A command through the running program's bus interface, as `fennimar COMMAND` sends it."""
    from gi.repository import Gio, GLib
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    bus = Gio.DBusConnection.new_for_address_sync(program.env["DBUS_SESSION_BUS_ADDRESS"], flags, None, None)
    try:
        reply = bus.call_sync("com.fennimar.app", "/com/fennimar/app/Commands", "com.fennimar.app.Commands", "Run",
                              GLib.Variant("(ss)", (cmd, json.dumps(args or {}))), GLib.VariantType("(s)"),
                              Gio.DBusCallFlags.NONE, 60000, None)
    finally:
        bus.close_sync(None)
    return json.loads(reply.unpack()[0])


def wait_installed_ready(program, timeout=60):
    """The page of the main window answered: it loaded from the binary and ran its script."""
    with program.told_on_timeout():
        wait_for(lambda: "answered list_clips" in program.stderr(), timeout, "the main page's first commands")
        wait_for(lambda: run_command(program, "app_info"), timeout, "the bus interface")


def autostart_exec(home):
    path = os.path.join(home, ".config", "autostart", "com.fennimar.app.desktop")
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("Exec="):
                return line[len("Exec="):].rstrip("\n")
    return None


class InstalledProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A copy outside the source tree, so that hiding the trees leaves the program in sight.
        cls.tmp = tempfile.mkdtemp(prefix="fennimar-installed-")
        cls.root = os.path.join(cls.tmp, "root")
        shutil.copytree(ARGS.root, cls.root, symlinks=True)
        cls.program = os.path.join(cls.root, "usr", "bin", "fennimar")
        cls.desktop = Desktop()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def hidden_trees(self):
        """bwrap arguments that lay empty folders over the source and build trees and over
        /usr/local/bin, where a `make install` of this machine might have put another copy."""
        args = ["bwrap", "--die-with-parent", "--dev-bind", "/", "/"]
        for folder in (ARGS.source, ARGS.build, "/usr/local/bin"):
            if os.path.isdir(folder):
                args += ["--tmpfs", os.path.realpath(folder)]
        return args + ["--"]

    def test_pages_come_from_the_binary_and_start_at_login_runs_this_program(self):
        # What the program sees: no front end in the source tree, an empty build tree.
        check = subprocess.run([*self.hidden_trees(), "sh", "-c", 'test ! -e "$1/ui" && ls -A "$2"', "sh",
                                ARGS.source, ARGS.build], capture_output=True, text=True)
        self.assertEqual((check.returncode, check.stdout), (0, ""), f"bwrap did not hide the trees: {check.stderr}")

        wrapped = self.hidden_trees()
        program = Program(self.desktop, wrapped[0], args=[*wrapped[1:], self.program], env=INSTALLED_ENV)
        try:
            wait_installed_ready(program)
            self.assertTrue(processes_of(self.program, program.data_dir), "the extracted program is not running")
            self.assertFalse(os.path.exists(program.probe_path), "the installed program opened the test probe")

            settings = run_command(program, "app_info")["settings"]
            settings["launchAtLogin"] = True
            run_command(program, "save_settings", {"settings": settings})
            value = wait_for(lambda: autostart_exec(program.home), 10, "the start-at-login entry")
            self.assertEqual(value, f'"{self.program}" --hidden')
        finally:
            program.stop()
            # The other test starts the program again: this one must be gone, or the second
            # start would only bring this one forward.
            wait_for(lambda: not processes_of(self.program, program.data_dir), 15, "the program to end")

    def test_the_menu_entry_starts_the_extracted_program_with_its_icon(self):
        share = os.path.join(self.root, "usr", "share")
        # The entry starts the program by the absolute path the package puts it at (KWin grants
        # its interfaces only so); moved with the extracted tree, as the tree itself was.
        entry_path = os.path.join(share, "applications", "com.fennimar.app.desktop")
        with open(entry_path, encoding="utf-8") as f:
            entry = f.read()
        self.assertIn("\nExec=/usr/bin/fennimar\n", entry)
        self.assertIn("\nTryExec=/usr/bin/fennimar\n", entry)
        moved = os.path.join(self.tmp, "moved-entry")
        os.makedirs(os.path.join(moved, "applications"), exist_ok=True)
        with open(os.path.join(moved, "applications", "com.fennimar.app.desktop"), "w", encoding="utf-8") as f:
            f.write(entry.replace("Exec=/usr/bin/fennimar", f"Exec={self.program}"))
        env = {
            "XDG_DATA_DIRS": f"{moved}:{share}:/usr/share",
            "PATH": f"{os.path.join(self.root, 'usr', 'bin')}:{os.environ.get('PATH', '/usr/bin:/bin')}",
        }
        # The entry's icon, as a menu finds it through the icon theme.
        lookup = ("import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk; "
                  "i = Gtk.IconTheme.get_default().lookup_icon('com.fennimar.app', 48, 0); "
                  "print(i.get_filename() if i else '')")
        theme_env = {**self.desktop.env(), **env, "XDG_DATA_HOME": os.path.join(self.tmp, "no-data-home")}
        found = subprocess.run(["/usr/bin/python3", "-c", lookup], env=theme_env, capture_output=True, text=True,
                               timeout=60)
        self.assertEqual(found.stdout.strip(),
                         os.path.join(share, "icons", "hicolor", "48x48", "apps", "com.fennimar.app.png"),
                         found.stderr)

        # gtk-launch starts the entry's Exec the way a menu does.
        program = Program(self.desktop, "gtk-launch", args=["com.fennimar.app"], env={**env, **INSTALLED_ENV})
        running = []
        try:
            self.assertEqual(program.process.wait(30), 0, program.stderr())
            running = wait_for(lambda: processes_of(self.program, program.data_dir), 30, "the launched program")
            with program.told_on_timeout():
                wait_for(lambda: run_command(program, "app_info"), 60, "the bus interface")
            window = wait_for(lambda: self.desktop.run("xdotool", "search", "--all", "--onlyvisible", "--pid",
                                                       str(running[0]), "--name", "^Fennimar$").stdout.split(), 30,
                              "the main window")[0]
            props = self.desktop.run("xprop", "-id", window, "-notype", "WM_CLASS", "_NET_WM_ICON").stdout
            self.assertIn("Icon (", props, "the main window has no icon")
            # Docks and task switchers tie the window to the menu entry by its class.
            with open(os.path.join(share, "applications", "com.fennimar.app.desktop"), encoding="utf-8") as f:
                wm_class = [line.split("=", 1)[1].strip() for line in f if line.startswith("StartupWMClass=")]
            self.assertEqual(len(wm_class), 1)
            self.assertRegex(props, rf'WM_CLASS = "[^"]*", "{wm_class[0]}"')
        finally:
            for pid in running:
                try:
                    os.kill(pid, 15)
                except ProcessLookupError:
                    pass
            wait_for(lambda: not processes_of(self.program, program.data_dir), 15, "the program to end")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    ARGS, rest = parser.parse_known_args()
    if not have_xvfb():
        print("Xvfb is not installed")
        return 0
    if not os.path.isfile(os.path.join(ARGS.root, "usr", "bin", "fennimar")):
        print(f"no extracted program under {ARGS.root}: the Install.Package test makes it")
        return 1
    result = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
