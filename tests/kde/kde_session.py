"""A private KDE Plasma compositor for the KDE end-to-end tests: kwin_wayland on a virtual
output with Xwayland, inside dbus-run-session, run as an unprivileged user (CI runs as root).

Debian's kwin_wayland carries the file capability cap_sys_resource, which a container's bounding
set may lack (exec then fails with "Operation not permitted"); a copy of the binary carries none.
KWin grants fake input, its window list and screenshots only to programs whose desktop entries
name them and start them by their absolute paths: the session writes such entries for the copies
of the binaries under test before KWin starts. Everything else is the sway session's
(wayland_session.py, compositor_session.py): the folders, the user, the programs' environment.
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wayland"))
from wayland_session import WaylandSession  # noqa: E402

KWIN = shutil.which("kwin_wayland")


def have_kwin():
    return KWIN is not None and all(shutil.which(t) for t in ("dbus-run-session", "Xwayland", "wl-copy", "convert"))


class KdeSession(WaylandSession):
    """kwin_wayland --virtual --xwayland in its own session bus."""

    def __init__(self, binaries, entries, width=1600, height=1000, layout=None):
        """`entries` maps a binary's name to the Wayland interfaces (and, after a ";", the D-Bus
        interfaces) its desktop entry asks KWin for. `layout` is KWin's keyboard layout and its
        variant, as ("us", "dvorak"), also given to the test's client (else the US layout)."""
        self.make_folders("fennimar-kde-", {**binaries, "kwin": KWIN})
        applications = os.path.join(self.home, ".local", "share", "applications")
        os.makedirs(applications)
        for name, wanted in entries.items():
            wayland, _, dbus = wanted.partition(";")
            with open(os.path.join(applications, f"test-{name}.desktop"), "w") as f:
                f.write(f"[Desktop Entry]\nType=Application\nName=test {name}\nExec={self.bin[name]}\n"
                        f"X-KDE-Wayland-Interfaces={wayland}\n")
                if dbus:
                    f.write(f"X-KDE-DBUS-Restricted-Interfaces={dbus}\n")
        subprocess.run(["chown", "-R", f"{self.uid}:{self.gid}", self.home], check=True)
        os.chown(self.tmp, self.uid, self.gid)

        # KWin starts the script once Wayland and Xwayland are up: it writes the session's
        # variables (the Xwayland display's number changes from run to run) and stays.
        env_file = os.path.join(self.tmp, "kde-env")
        script = os.path.join(self.tmp, "ready.sh")
        with open(script, "w") as f:
            f.write(f"#!/bin/sh\nenv > {env_file}.part && mv {env_file}.part {env_file}\nexec sleep infinity\n")
        os.chmod(script, 0o755)
        env = self.base_env()
        env.update({"XDG_SESSION_TYPE": "wayland"})
        # KWin's keymap, with no kxkbrc of its own: libxkbcommon's defaults from the environment.
        self.layout = {}
        if layout:
            self.layout = {"XKB_DEFAULT_LAYOUT": layout[0], "XKB_DEFAULT_VARIANT": layout[1]}
        env.update(self.layout)
        kwin = subprocess.Popen(
            self.as_user(["dbus-run-session", "--", self.bin["kwin"], "--virtual", "--xwayland",
                          "--width", str(width), "--height", str(height), "--socket", "wayland-fennimar",
                          "--exit-with-session", script]),
            env=env, stdout=self.log("kwin.log"), stderr=subprocess.STDOUT, start_new_session=True)
        self.processes.append(kwin)
        variables = self.session_variables(env_file, kwin, "kwin.log", "KWin", 60)
        self.wayland_display = variables["WAYLAND_DISPLAY"]
        self.x_display = variables["DISPLAY"]
        self.bus_address = variables["DBUS_SESSION_BUS_ADDRESS"]
        self.swaysock = ""

    def env(self, bus=True, x11=False):
        env = super().env(bus=bus, x11=x11)
        env.pop("SWAYSOCK", None)
        return env

    def keys(self, *specs):
        result = subprocess.run(self.as_user([self.bin["client"], "keys", *specs]), env={**self.env(), **self.layout},
                                capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise RuntimeError(result.stderr)

    def click(self, x, y):
        result = subprocess.run(self.as_user([self.bin["client"], "click", str(x), str(y)]), env=self.env(),
                                capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise RuntimeError(result.stderr)

    def screenshot(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        raw = os.path.join(self.tmp, "shot.pam")
        result = self.run(self.bin["client"], "screenshot", raw)
        if result.returncode != 0:
            raise RuntimeError(result.stderr)
        subprocess.run(["convert", raw, path], check=True, timeout=60)

    def close(self):
        # KWin and its session bus are in a process group of their own.
        try:
            os.killpg(self.processes[0].pid, 15)
        except ProcessLookupError:
            pass
        super().close()
