"""A private X11 desktop for the desktop program's end-to-end tests and its benchmark.

Xvfb (no GPU), the openbox window manager and a D-Bus session bus, each started here and
stopped at the end, so that nothing depends on the machine's own display or session. Each
program under test gets its own HOME, data directory and test-probe socket.
"""
import contextlib
import hashlib
import json
import os
import shutil
import signal
import socket
import sqlite3
import subprocess
import tempfile
import time


class TimeoutError_(AssertionError):
    pass


def wait_for(check, timeout=30.0, what="the expected state", interval=0.05):
    """Polls `check` until it returns a true value, and returns that value."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = check()
            if value:
                return value
        except Exception as error:  # the state may not be readable yet
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise TimeoutError_(f"timed out waiting for {what}{detail}")
        time.sleep(interval)


def stop_processes(processes):
    """Ends each process, the last started first: politely, then by force after 5 s."""
    for process in reversed(processes):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def have_xvfb():
    return shutil.which("Xvfb") is not None


class Desktop:
    """Xvfb + openbox + a session bus."""

    def __init__(self, width=1920, height=1080, window_manager=True):
        self.width, self.height = width, height
        self.tmp = tempfile.mkdtemp(prefix="fennimar-desktop-")
        self.processes = []
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self.processes.append(xvfb)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()

        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.base_env())
        self.processes.append(bus)
        self.bus_address = bus.stdout.readline().decode().strip()

        if window_manager:
            wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
            self.processes.append(wm)
            wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.xprop_root(), 20, "openbox to start")

    def base_env(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "XDG_", "WAYLAND_"))}
        env.pop("DISPLAY", None)
        env["DISPLAY"] = getattr(self, "display", "")
        env["HOME"] = self.tmp
        env["NO_AT_BRIDGE"] = "1"
        return env

    def env(self, bus=True):
        env = self.base_env()
        if bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        else:
            # No bus at all, and no way to start one.
            env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/fennimar-no-bus"
        return env

    def run(self, *args, **kwargs):
        return subprocess.run(list(args), env=self.env(), capture_output=True, text=True, timeout=30, **kwargs)

    def xprop_root(self):
        return self.run("xprop", "-root").stdout

    def work_area(self):
        """The first desktop's work area (x, y, width, height) from _NET_WORKAREA."""
        for line in self.xprop_root().splitlines():
            if line.startswith("_NET_WORKAREA(CARDINAL)"):
                values = [int(v) for v in line.split("=", 1)[1].split(",")[:4]]
                return tuple(values)
        return (0, 0, self.width, self.height)

    def key(self, *keys):
        self.run("xdotool", "key", "--clearmodifiers", *keys)

    def set_clipboard(self, text):
        # xclip stays in the background as the clipboard's owner until someone else takes it.
        subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE, env=self.env(),
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).communicate(text.encode(), timeout=10)

    def clipboard(self):
        return self.run("xclip", "-selection", "clipboard", "-o").stdout

    def window_info(self, window_id):
        out = self.run("xwininfo", "-id", str(window_id)).stdout
        info = {}
        for line in out.splitlines():
            line = line.strip()
            for key, name in (("Absolute upper-left X:", "x"), ("Absolute upper-left Y:", "y"), ("Width:", "width"),
                              ("Height:", "height")):
                if line.startswith(key):
                    info[name] = int(line.split(":", 1)[1])
            if line.startswith("Map State:"):
                info["viewable"] = line.endswith("IsViewable")
        return info

    def active_window(self):
        out = self.run("xdotool", "getactivewindow").stdout.strip()
        return int(out) if out else None

    def screenshot(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.run("import", "-window", "root", path)

    def close(self):
        stop_processes(self.processes)
        shutil.rmtree(self.tmp, ignore_errors=True)


class Program:
    """One run of the desktop program with its own HOME, data directory and probe socket."""

    def __init__(self, desktop, binary, args=(), home=None, bus=True, env=None):
        self.desktop = desktop
        self.home = home or tempfile.mkdtemp(prefix="fennimar-home-", dir=desktop.tmp)
        self.data_dir = os.path.join(self.home, "data")
        self.probe_path = os.path.join(self.home, "probe.sock")
        self.stderr_path = os.path.join(self.home, "stderr.txt")
        full_env = self.own_env(desktop.env(bus), env)
        self.env = full_env
        self.binary = binary
        self.started = time.monotonic()
        with open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen([binary, *args], env=full_env, stdout=subprocess.DEVNULL, stderr=err)

    def own_env(self, base, extra):
        """The desktop's environment with the program's own HOME, XDG folders, data directory
        and probe socket, then `extra`."""
        env = dict(base)
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "FENNIMAR_DATA_DIR": self.data_dir,
            "FENNIMAR_TEST_PROBE": self.probe_path,
        })
        env.update(extra or {})
        return env

    # --- the page, through the test probe ---

    def probe(self, request, timeout=30.0):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(timeout)
            s.connect(self.probe_path)
            s.sendall((json.dumps(request) + "\n").encode())
            data = b""
            while not data.endswith(b"\n"):
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        reply = json.loads(data)
        if "error" in reply:
            raise RuntimeError(reply["error"])
        return reply["ok"]

    def js(self, body, window="main", timeout=30.0):
        """Runs an async function body in a page and gives its return value."""
        return self.probe({"eval": body, "window": window}, timeout)

    def call(self, cmd, args=None, window="main", timeout=60.0):
        """A command as the page sends it; a failed command raises with its error text. The
        program answers with the result's JSON text."""
        message = json.dumps({"cmd": cmd, "args": args or {}})
        reply = self.js(f"""
            try {{ return {{ok: await window.webkit.messageHandlers.ipc.postMessage({message})}}; }}
            catch (e) {{ return {{error: e instanceof Error ? e.message : String(e)}}; }}""", window, timeout)
        if "error" in reply:
            raise RuntimeError(reply["error"])
        return json.loads(reply["ok"])

    def page_ready(self, window):
        return self.js("return document.readyState === 'complete' && typeof window.__fennimarEvent === 'function'"
                       " && document.getElementById('root').childElementCount > 0", window, 5)

    def wait_ready(self, timeout=60.0):
        """Both pages loaded, and the quick window's first frame drawn out of sight (the program
        maps it outside the screen for that once the quick page has loaded)."""
        with self.told_on_timeout():
            wait_for(lambda: self.page_ready("main") and self.page_ready("quick"), timeout, "both pages to load")
            wait_for(self.quick_warmed_up, timeout, "the quick window's first frame")

    def state(self):
        """Whether the program runs (or how it ended), and the end of its standard error."""
        code = self.process.poll()
        status = "running" if code is None else f"ended with {code}"
        try:
            tail = self.stderr()[-2000:]
        except OSError as error:
            tail = str(error)
        return f"the program is {status}; its standard error ends:\n{tail}"

    @contextlib.contextmanager
    def told_on_timeout(self):
        """A wait that times out says what became of the program."""
        try:
            yield
        except TimeoutError_ as error:
            raise TimeoutError_(f"{error}\n{self.state()}") from None

    def quick_warmed_up(self):
        return self.probe({"trace": True})["quickWarmedUp"]

    def page_text(self, window="main"):
        return self.js("return document.body.innerText", window, 5)

    # --- the windows, as X11 sees them ---

    def window_id(self, title):
        """The window with that title; GTK's unmapped helper windows share the program's title,
        so a mapped one is preferred, else the largest (one that has been mapped at some point
        has its real size; the helper windows are 10 × 10 or an icon's 16 × 16)."""
        ids = [int(w) for w in self.desktop.run("xdotool", "search", "--all", "--pid", str(self.process.pid),
                                                "--name", f"^{title}$").stdout.split()]
        infos = [(wid, self.desktop.window_info(wid)) for wid in ids]
        for wid, info in infos:
            if info.get("viewable"):
                return wid
        if not infos:
            return None
        return max(infos, key=lambda pair: pair[1].get("width", 0) * pair[1].get("height", 0))[0]

    def main_window(self):
        return self.window_id("Fennimar")

    def quick_window(self):
        return self.window_id("Fennimar quick paste")

    def viewable(self, title):
        """Mapped on the screen: a window mapped outside it, to draw its first frame out of
        sight, does not count."""
        wid = self.window_id(title)
        if not wid:
            return False
        info = self.desktop.window_info(wid)
        return info.get("viewable", False) and info.get("x", 0) > -5000

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def running(self):
        return self.process.poll() is None

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def processes_of(binary, data_dir):
    """The ids of running processes of `binary` started with this data directory."""
    real = os.path.realpath(binary)
    marker = f"FENNIMAR_DATA_DIR={data_dir}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.path.realpath(f"/proc/{entry}/exe") != real:
                continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                if marker in f.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            pass
    return found


def log_files(data_dir):
    """The database's write-ahead log and shared-memory files still beside it: none once the
    program has closed its store."""
    return sorted(name for name in os.listdir(data_dir) if name.startswith("fennimar.db-"))


def fill_history(program, clips, text_of=lambda i: f"History clip number {i} with a few words of text to search"):
    """Raises the history limits, stops the program and writes `clips` text clips straight into
    its database, so that its next start finds a history of that size; `text_of` gives the
    text of the clip `i` places from the newest."""
    settings = program.call("app_info")["settings"]
    settings.update({"maxItems": 100000, "keepDays": 3650})
    program.call("save_settings", {"settings": settings})
    program.stop()
    db = sqlite3.connect(os.path.join(program.data_dir, "fennimar.db"))
    now = int(time.time() * 1000)
    rows = []
    for i in range(clips):
        text = text_of(i)
        rows.append(("text", text, text, len(text), hashlib.sha256(text.encode()).hexdigest(), now - i * 1000,
                     now - i * 1000))
    db.executemany("INSERT INTO clips (kind, text, preview, bytes, hash, created_at, used_at) VALUES (?,?,?,?,?,?,?)",
                   rows)
    db.commit()
    db.close()
