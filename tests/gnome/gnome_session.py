"""A private GNOME Shell session for the GNOME end-to-end tests: headless gnome-shell on Wayland
with Xwayland, its own session bus and a private bus standing in as the system bus, run as an
unprivileged user (CI runs as root).

Everything the session's programs need lives in one temporary folder that the user owns: the
runtime directory (mode 0700, set before the buses start), a home with the extension under
~/.local/share/gnome-shell/extensions, copies of the binaries under test. The test itself stays
root and reads the program's database and probe socket directly.
"""
import glob
import json
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "wayland"))
from compositor_session import CompositorSession  # noqa: E402
from wayland_session import WaylandProgram  # noqa: E402,F401
from desktop import wait_for  # noqa: E402

EXTENSION_UUID = "fennimar@fennimar.com"
MEDIA_KEYS = "/usr/libexec/gsd-media-keys"
DESKTOP_ENTRY = os.path.join(HERE, "..", "..", "data", "com.fennimar.app.desktop")


def have_gnome_shell():
    return os.access(MEDIA_KEYS, os.X_OK) and all(
        shutil.which(tool) for tool in ("gnome-shell", "gnome-screenshot", "gsettings", "Xwayland", "dbus-daemon",
                                        "dbus-update-activation-environment"))


class GnomeSession(CompositorSession):
    """gnome-shell --headless --wayland --virtual-monitor WxH inside its own buses."""

    def __init__(self, binaries, extension=None, enabled=True, width=1600, height=1000, media_keys=False):
        self.make_folders("fennimar-gnome-", binaries)
        self.width, self.height = width, height
        os.chown(self.tmp, self.uid, self.gid)
        # The shell shows a program's notifications only when it knows the program's desktop entry,
        # which names the program under test (its TryExec hides it where no fennimar is on PATH).
        applications = os.path.join(self.home, ".local", "share", "applications")
        os.makedirs(applications)
        with open(DESKTOP_ENTRY) as f:
            entry = f.read()
        if "fennimar" in self.bin:
            entry = entry.replace("Exec=fennimar", "Exec=" + self.bin["fennimar"])
        with open(os.path.join(applications, os.path.basename(DESKTOP_ENTRY)), "w") as f:
            f.write(entry)
        if extension:
            target = os.path.join(self.home, ".local", "share", "gnome-shell", "extensions", EXTENSION_UUID)
            shutil.copytree(extension, target)
        subprocess.run(["chown", "-R", f"{self.uid}:{self.gid}", os.path.join(self.home, ".local")], check=True)

        self.input = None
        try:
            self.start_session(extension, enabled, width, height, media_keys)
        except BaseException:
            self.close()
            raise

    def start_session(self, extension, enabled, width, height, media_keys):
        self.system_bus = self.start_bus()
        self.bus_address = self.start_bus()
        # The shell finds new extensions only as it starts: enabled beforehand.
        base = [("org.gnome.shell", "welcome-dialog-last-shown-version", "'999'"),
                ("org.gnome.shell", "enabled-extensions", f"['{EXTENSION_UUID}']" if extension and enabled else "@as []"),
                ("org.gnome.desktop.interface", "enable-animations", "false"),
                # The pointer goes through the top left corner on its way (gnome_session.click).
                ("org.gnome.desktop.interface", "enable-hot-corners", "false")]
        for schema, key, value in base:
            self.gsettings("set", schema, key, value)

        env = self.base_env()
        env.update({"DBUS_SESSION_BUS_ADDRESS": self.bus_address, "DBUS_SYSTEM_BUS_ADDRESS": self.system_bus,
                    "XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "GNOME"})
        self.shell_log_path = os.path.join(self.tmp, "gnome-shell.log")
        self.shell = subprocess.Popen(
            self.as_user(["gnome-shell", "--headless", "--wayland", "--virtual-monitor", f"{width}x{height}"]),
            env=env, stdout=self.log("gnome-shell.log"), stderr=subprocess.STDOUT)
        self.processes.append(self.shell)
        self.wayland_display = "wayland-0"
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, self.wayland_display)) or self.shell.poll() is not None,
                 60, "gnome-shell to open its Wayland socket")
        self.check_alive()
        wait_for(lambda: self.name_has_owner("org.gnome.Shell") or self.shell.poll() is not None, 60,
                 "gnome-shell to own org.gnome.Shell")
        self.check_alive()
        # Xwayland's display number differs from run to run.
        self.x_display = wait_for(self.find_x_display, 30, "mutter to listen for X11 clients")
        auths = glob.glob(os.path.join(self.runtime, ".mutter-Xwaylandauth.*"))
        self.xauthority = auths[0] if auths else ""
        self.run("dbus-update-activation-environment", "WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY", "XDG_SESSION_TYPE",
                 "XDG_CURRENT_DESKTOP", check=True)
        self.leave_overview()
        # A headless shell has no keyboard until the remote-desktop session makes one, and Wayland
        # windows get no keyboard focus without one: made before any window opens.
        self.keys("Shift_L")
        if media_keys:
            # GNOME's custom keybindings are run by gnome-settings-daemon's media-keys part.
            self.start(MEDIA_KEYS, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for(lambda: self.name_has_owner("org.gnome.SettingsDaemon.MediaKeys"), 30, "gsd-media-keys to start")

    # --- setting up ---------------------------------------------------------------------

    def find_x_display(self):
        """The display mutter gives X11 clients: the one its Xwayland serves. Mutter also locks a
        second display for itself, whose socket in /tmp/.X11-unix it never answers; a client
        that cannot reach the abstract socket, as a sandboxed web process, would wait on it for
        ever."""
        for pid in os.listdir("/proc"):
            if not pid.isdigit() or not self.is_child_of_shell(int(pid)):
                continue
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    args = f.read().split(b"\0")
            except OSError:
                continue
            if os.path.basename(args[0]) == b"Xwayland" and len(args) > 1 and args[1].startswith(b":"):
                return args[1].decode()
        return None

    def is_child_of_shell(self, pid):
        try:
            with open(f"/proc/{pid}/stat") as f:
                return int(f.read().rsplit(")", 1)[1].split()[1]) == self.shell.pid
        except (OSError, ValueError, IndexError):
            return False

    def shell_output(self):
        with open(self.shell_log_path, errors="replace") as f:
            return f.read()

    def check_alive(self):
        if self.shell.poll() is not None:
            raise RuntimeError("gnome-shell ended: " + self.shell_output()[-3000:])

    def base_env(self):
        env = super().base_env()
        env["GSETTINGS_BACKEND"] = "dconf"
        if hasattr(self, "bus_address"):
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    def env(self, x11=True, bus=True):
        """The session's environment: Wayland, and Xwayland's DISPLAY (the program runs there)."""
        env = self.base_env()
        env["WAYLAND_DISPLAY"] = self.wayland_display
        env["XDG_SESSION_TYPE"] = "wayland"
        env["XDG_CURRENT_DESKTOP"] = "GNOME"
        if x11:
            env["DISPLAY"] = self.x_display
            env["XAUTHORITY"] = self.xauthority
        return env

    def overview_active(self):
        out = self.gdbus_call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties.Get",
                              "org.gnome.Shell", "OverviewActive")
        return "true" in out

    def leave_overview(self):
        """The shell opens the overview once it has started: closed, so that windows show."""
        wait_for(lambda: "GNOME Shell started" in self.shell_output(), 60, "gnome-shell to finish starting")

        def closed():
            if not self.overview_active():
                return True
            self.gdbus_call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties.Set",
                            "org.gnome.Shell", "OverviewActive", "<false>")
            return False
        # It may open only after the start-up animation: closed once it stays closed.
        wait_for(closed, 30, "the overview to close")
        time.sleep(1.0)
        wait_for(closed, 30, "the overview to stay closed")

    # --- using it -----------------------------------------------------------------------

    def run(self, *command, check=False, timeout=30, input_text=None):
        env = self.env(x11=hasattr(self, "x_display"))
        result = subprocess.run(self.as_user(command), env=env, capture_output=True, text=True, timeout=timeout,
                                input=input_text)
        if check and result.returncode != 0:
            raise RuntimeError(f"{command[0]} failed: {result.stderr.strip()}")
        return result

    def start(self, *command, x11=True, env=None, **kwargs):
        full = self.env(x11=x11)
        full.update(env or {})
        process = subprocess.Popen(self.as_user(command), env=full, **kwargs)
        self.processes.append(process)
        return process

    def gsettings(self, *args):
        env = self.base_env()
        result = subprocess.run(self.as_user(["gsettings", *args]), env=env, capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise RuntimeError(f"gsettings {' '.join(args)}: {result.stderr.strip()}")
        return result.stdout.strip()

    def name_has_owner(self, name):
        result = subprocess.run(self.as_user(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                              "--object-path", "/org/freedesktop/DBus", "--method",
                                              "org.freedesktop.DBus.NameHasOwner", name]),
                                env=self.base_env(), capture_output=True, text=True, timeout=10)
        return "true" in result.stdout

    def gdbus_call(self, dest, path, method, *args):
        result = self.run("gdbus", "call", "--session", "--dest", dest, "--object-path", path, "--method", method,
                          *args)
        if result.returncode != 0:
            raise RuntimeError(result.stderr.strip())
        return result.stdout.strip()

    def keys(self, *names):
        """Presses the keys together (by keysym name) through the remote-desktop session."""
        self.input_command("keys " + " ".join(names))

    def click(self, x, y):
        self.input_command(f"move {x} {y} {self.height}")
        self.input_command("click")

    def type(self, text):
        self.input_command("type " + text)

    def input_command(self, line):
        if self.input is None:
            self.input = self.start("/usr/bin/python3", self.bin["remote"],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
            ready = self.input.stdout.readline().strip()
            if ready != "ready":
                raise RuntimeError("the remote-desktop session did not start: " + ready)
        self.input.stdin.write(line + "\n")
        self.input.stdin.flush()
        answer = self.input.stdout.readline().strip()
        if answer != "ok":
            raise RuntimeError(f"{line}: {answer}")

    def take_screenshot(self, shot):
        self.run("gnome-screenshot", "-f", shot, check=True)

    def close(self):
        if self.input is not None:
            self.input.stdin.close()
        super().close()
