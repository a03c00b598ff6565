"""A private Wayland session for the Wayland end-to-end tests: headless sway with Xwayland and
its own session bus, in compositor_session's folders as an unprivileged user (sway refuses root,
and CI runs as root).
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shell"))
from compositor_session import CompositorSession  # noqa: E402
from desktop import Program, wait_for  # noqa: E402


def have_sway():
    return all(shutil.which(tool) for tool in ("sway", "wl-copy", "wl-paste", "grim", "Xwayland"))


class WaylandSession(CompositorSession):
    """Headless sway (pixman renderer, one virtual output, Xwayland on) inside its own bus."""

    def __init__(self, binaries, width=1280, height=800, bindings=()):
        self.make_folders("fennimar-wayland-", binaries)
        self.width, self.height = width, height
        self.mouse = None
        self.bus_address = self.start_bus()

        env_file = os.path.join(self.tmp, "sway-env")
        config = os.path.join(self.tmp, "sway.config")
        with open(config, "w") as f:
            f.write(f"output HEADLESS-1 resolution {width}x{height}\n")
            f.write("xwayland enable\n")
            f.write("focus_follows_mouse no\n")
            for keys, command in bindings:
                f.write(f"bindsym {keys} exec {command.format(**self.bin)}\n")
            # Programs that sway starts see the session's variables (DISPLAY among them).
            f.write(f"exec env > {env_file}.part && mv {env_file}.part {env_file}\n")
        os.chmod(config, 0o644)
        os.chown(self.tmp, self.uid, self.gid)
        env = self.base_env()
        env.update({"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman",
                    "WLR_HEADLESS_OUTPUTS": "1", "DBUS_SESSION_BUS_ADDRESS": self.bus_address})
        sway = subprocess.Popen(self.as_user(["sway", "--config", config]), env=env, stdout=self.log("sway.log"),
                                stderr=subprocess.STDOUT)
        self.processes.append(sway)
        variables = self.session_variables(env_file, sway, "sway.log", "sway", 30)
        self.wayland_display = variables["WAYLAND_DISPLAY"]
        self.x_display = variables.get("DISPLAY", "")
        self.swaysock = variables.get("SWAYSOCK", "")

    def env(self, bus=True, x11=False):
        """The session's environment: Wayland, with DISPLAY (Xwayland) only when asked for."""
        env = self.base_env()
        env["WAYLAND_DISPLAY"] = self.wayland_display
        env["SWAYSOCK"] = self.swaysock
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address if bus else "unix:path=/nonexistent/fennimar-no-bus"
        if x11:
            env["DISPLAY"] = self.x_display
        return env

    def run(self, *command, x11=False, input_text=None, timeout=30):
        return subprocess.run(self.as_user(command), env=self.env(x11=x11), capture_output=True, text=True,
                              input=input_text, timeout=timeout)

    def start(self, *command, x11=False, env=None, **kwargs):
        full = self.env(x11=x11)
        full.update(env or {})
        process = subprocess.Popen(self.as_user(command), env=full, **kwargs)
        self.processes.append(process)
        return process

    def swaymsg(self, *args):
        out = self.run("swaymsg", "-r", *args).stdout
        return json.loads(out) if out.strip() else None

    def focused_node(self):
        """sway's node of what has the focus (a window, or a workspace when none has), or None."""
        def walk(node):
            if node.get("focused"):
                return node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found = walk(child)
                if found:
                    return found
            return None
        return walk(self.swaymsg("-t", "get_tree") or {})

    def focused_app(self):
        """The app_id (Wayland) or class (X11) of the focused window, or None."""
        node = self.focused_node()
        if not node or node.get("type") not in ("con", "floating_con"):
            return None
        return node.get("app_id") or (node.get("window_properties") or {}).get("class")

    def keys(self, *specs):
        result = self.run(self.bin["client"], "keys", *specs)
        if result.returncode != 0:
            raise RuntimeError(result.stderr)

    def click(self, x, y):
        """A left click at (x, y) of the output, with the session's mouse (plugged in on the first)."""
        if self.mouse is None:
            self.mouse = self.start(self.bin["client"], "pointer", str(self.width), str(self.height),
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            if self.mouse.stdout.readline().strip() != "ready":
                raise RuntimeError("the test mouse did not start")
        self.mouse.stdin.write(f"click {x} {y}\n")
        self.mouse.stdin.flush()
        if self.mouse.stdout.readline().strip() != "clicked":
            raise RuntimeError("the test mouse did not click")

    def wl_copy(self, data, mime=None, primary=False):
        """Copies (or with `primary`, selects) as a Wayland program would; wl-copy keeps serving it
        in the background."""
        command = ["wl-copy"] + (["--type", mime] if mime else []) + (["--primary"] if primary else [])
        raw = data if isinstance(data, bytes) else data.encode()
        subprocess.run(self.as_user(command), env=self.env(), input=raw, timeout=10, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wl_paste(self):
        return self.run("wl-paste", "--no-newline").stdout

    def take_screenshot(self, shot):
        self.run("grim", shot)


class WaylandProgram(Program):
    """The desktop program in the Wayland session, as the session's user, with its own home and
    data directory; the probe and page helpers are the X11 tests' own."""

    def __init__(self, session, args=(), x11=False, bus=True, env=None):
        self.desktop = session
        self.home = tempfile.mkdtemp(prefix="program-", dir=session.home)
        os.chmod(self.home, 0o755)
        os.chown(self.home, session.uid, session.gid)
        self.data_dir = os.path.join(self.home, "data")
        self.probe_path = os.path.join(self.home, "probe.sock")
        self.stderr_path = os.path.join(session.tmp, f"stderr-{os.path.basename(self.home)}.txt")
        full_env = self.own_env(session.env(bus=bus, x11=x11), env)
        self.env = full_env
        self.binary = session.bin["fennimar"]
        self.started = time.monotonic()
        with open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen(session.as_user([self.binary, *args]), env=full_env,
                                            stdout=subprocess.DEVNULL, stderr=err)

    def launch(self, *args, timeout=30):
        """A later launch of the program with the same environment (`fennimar --quick`, ...)."""
        return subprocess.run(self.desktop.as_user([self.binary, *args]), env=self.env, capture_output=True,
                              text=True, timeout=timeout)

    def windows(self):
        return self.probe({"windows": True}, 5)

    def wait_loaded(self, timeout=60.0):
        with self.told_on_timeout():
            wait_for(lambda: self.page_ready("main") and self.page_ready("quick"), timeout, "both pages to load")
