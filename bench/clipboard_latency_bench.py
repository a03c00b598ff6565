"""Copy to stored, as the user waits for it, in both kinds of session: the time from starting a
clipboard tool (wl-copy in headless sway, xclip on Xvfb + openbox) to the copied content's row
in the running desktop program's database. Then the same for selected text (the primary
selection, with "Also keep selected text" on), which is recorded only once it has stayed the same
for half a second.

    clipboard_latency_bench.py --binary build/src/app/shell/test/fennimar \
        [--client build/tests/wayland/wl-test-client] [--copies 20] \
        [--picture-files build/bench/picture-files] [--pictures 7] [--bridge build/fennimar-bridge] \
        [--only wayland|x11|kde]

Texts: median and p95 of --copies copies. Pictures (with --picture-files): a flat full-HD
screenshot and a photo-like full-HD picture as another program's PNG, each copied --pictures
times as `xclip -selection clipboard -t image/png -i FILE` and `wl-copy -t image/png`; a picture
counts as stored once its row is committed and both its picture files are in the images folder.
The program runs with FENNIMAR_TRACE=1, so for pictures the median time of each step of its
way (as the program traces it on standard error, on the clock every process shares) is shown
too, measured from the start of the copying program. With --bridge the X11 pictures are measured
again with the headless bridge (`fennimar-bridge --x11`: the watcher without windows).

wl-copy itself takes about 100 ms from its start to setting the selection; with --client the
Wayland session is measured again with the tests' own client, which sets it at once. With
--only kde, KWin (tests/kde/kde_session.py) instead of sway, texts only.
"""
import argparse
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "shell"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "wayland"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "kde"))
from desktop import Desktop, Program, stop_processes, wait_for  # noqa: E402
from kde_session import KdeSession  # noqa: E402
from wayland_session import WaylandProgram, WaylandSession  # noqa: E402

TRACE = {"FENNIMAR_TRACE": "1"}
PICTURES = (("flat", "flat screenshot 1920×1080"), ("photo", "photo-like 1920×1080"))


def stored(db_path, text):
    db = sqlite3.connect(f"file:{db_path}?mode=ro", uri=True, timeout=5)
    try:
        return db.execute("SELECT 1 FROM clips WHERE text = ?", (text,)).fetchone() is not None
    finally:
        db.close()


def wl_copy_started(session, text):
    """Starts wl-copy and returns at once: the clock runs from its start, not its exit (it
    lingers about 100 ms after setting the selection before going to the background)."""
    process = subprocess.Popen(session.as_user(["wl-copy"]), env=session.env(), stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    process.stdin.write(text.encode())
    process.stdin.close()
    session.processes.append(process)


def offer_started(session, text):
    """Sets the selection through the tests' own data-control client, returning once it is set."""
    process = session.start(session.bin["client"], "offer", f"text/plain;charset=utf-8={text}",
                            stdout=subprocess.PIPE, text=True)
    process.stdout.readline()


def keep_selected_text(program):
    info = program.call("app_info")
    program.call("save_settings", {"settings": {**info["settings"], "keepSelectedText": True}})
    # The watcher takes the switch in at its next poll.
    time.sleep(1.0)


def measure(copy, program, copies):
    db_path = os.path.join(program.data_dir, "fennimar.db")
    times = []
    for i in range(copies):
        text = f"latency probe {i} {time.monotonic_ns()}"
        started = time.monotonic()
        copy(text)
        while not stored(db_path, text):
            if time.monotonic() - started > 10:
                raise RuntimeError(f"{text!r} was not stored within 10 s")
            time.sleep(0.001)
        times.append((time.monotonic() - started) * 1000)
        time.sleep(0.3)
    return times


def report(label, times):
    times = sorted(times)
    p95 = times[min(len(times) - 1, int(len(times) * 0.95))]
    print(f"| {label} | {statistics.median(times):.0f} ms | {p95:.0f} ms |", flush=True)


# --- pictures ------------------------------------------------------------------------------

class PictureWatch:
    """Sees a picture clip stored: a new image row committed with both of its files present. One
    read-only connection is kept, so each check costs one small query."""

    def __init__(self, data_dir):
        self.images = os.path.join(data_dir, "images")
        self.path = os.path.join(data_dir, "fennimar.db")
        self.db = None
        self.last_id = self.newest()[0]

    def newest(self):
        try:
            if self.db is None:
                self.db = sqlite3.connect(f"file:{self.path}?mode=ro", uri=True, timeout=5)
            row = self.db.execute("SELECT id, image, bytes FROM clips WHERE kind = 'image' ORDER BY id DESC LIMIT 1")
            return row.fetchone() or (0, None, 0)
        except sqlite3.OperationalError:
            # A read-only connection may start before it can see the schema in the write-ahead
            # log; a new one sees it.
            self.close()
            return (0, None, 0)

    def wait_stored(self, started, timeout=10):
        while True:
            clip_id, base, size = self.newest()
            if clip_id > self.last_id and all(
                    os.path.exists(os.path.join(self.images, base + suffix)) for suffix in (".png", ".thumb.png")):
                self.last_id = clip_id
                return size
            if time.monotonic() - started > timeout:
                raise RuntimeError(f"no picture stored within {timeout} s")
            time.sleep(0.001)

    def close(self):
        if self.db is not None:
            self.db.close()
            self.db = None


class TraceReader:
    """The program's trace lines on its standard error, read on from where the last read ended."""

    def __init__(self, path):
        self.path = path
        self.offset = 0

    def steps_since(self, started):
        """[(step, ms from `started`, thread, thread CPU ms, number or None)] of the lines
        written since the last call."""
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            data = f.read()
        cut = data.rfind(b"\n") + 1
        self.offset += cut
        steps = []
        for line in data[:cut].decode(errors="replace").splitlines():
            parts = line.split()
            if len(parts) < 5 or parts[0] != "fennimar-trace":
                continue
            at = float(parts[1]) - started * 1000
            if at >= 0:
                steps.append((parts[4], at, parts[2], float(parts[3]), int(parts[5]) if len(parts) > 5 else None))
        return steps


def settle(trace, quiet=0.5, timeout=10):
    """Waits until the program has traced nothing for `quiet` seconds (a capture of what was on
    the clipboard when it started, or the end of the last copy's work), and skips those lines."""
    deadline = time.monotonic() + timeout
    while True:
        time.sleep(quiet)
        if not trace.steps_since(0) or time.monotonic() > deadline:
            return


def timeline(steps):
    """One copy's steps as {label: (ms, CPU ms)}: the time from the copy's start, and the CPU
    time its thread spent since that thread's step before (None for a thread's first step, unless
    the thread was started for this copy). A step seen more than once gets "#2", "#3"... after
    its first time; INCR pieces are one entry, the last piece's time, with their count."""
    seen, out, last_cpu = {}, {}, {}
    chunks = 0
    for step, at, thread, cpu, number in steps:
        work = cpu - last_cpu[thread] if thread in last_cpu else (cpu if step in ("thumbnail", "encoded") else None)
        last_cpu[thread] = cpu
        if step == "incr-chunk":
            chunks += 1
            out["incr-chunk (last)"] = (at, work)
            continue
        seen[step] = seen.get(step, 0) + 1
        label = step if seen[step] == 1 else f"{step}#{seen[step]}"
        out[label] = (at, work)
    if chunks:
        out["incr-chunks (count)"] = (chunks, None)
    return out


def png_files(helper, copies):
    folder = tempfile.mkdtemp(prefix="fennimar-bench-pictures-")
    os.chmod(folder, 0o755)
    subprocess.run([helper, folder, str(copies)], check=True)
    for name in os.listdir(folder):
        os.chmod(os.path.join(folder, name), 0o644)
    return folder


def measure_pictures(copy, program, folder, name, copies, first=0):
    """(times in ms, [timeline per copy], stored PNG size, copied PNG size), copying the variants
    from `first` on (a picture copied before into the same history would only be refreshed)."""
    watch = PictureWatch(program.data_dir)
    trace = TraceReader(program.stderr_path)
    times, timelines, size, copied = [], [], 0, 0
    try:
        for i in range(first, first + copies):
            path = os.path.join(folder, f"{name}-{i}.png")
            copied = os.path.getsize(path)
            settle(trace)
            watch.last_id = watch.newest()[0]
            started = time.monotonic()
            copy(path)
            try:
                size = watch.wait_stored(started)
            except RuntimeError:
                with open(program.stderr_path, errors="replace") as f:
                    sys.stderr.write(f.read()[-3000:])
                raise
            stored_at = (time.monotonic() - started) * 1000
            times.append(stored_at)
            time.sleep(0.05)  # the lines written just after the row (the event) come too
            line = timeline(trace.steps_since(started))
            line["stored (seen by the benchmark)"] = (stored_at, None)
            timelines.append(line)
    finally:
        watch.close()
    return times, timelines, size, copied


def report_pictures(label, result):
    times, timelines, size, copied = result
    times = sorted(times)
    print(f"| {label} | {statistics.median(times):.0f} ms | {times[0]:.0f}–{times[-1]:.0f} ms "
          f"| {copied / 1024:.0f} KB → {size / 1024:.0f} KB |", flush=True)
    return label, timelines


def print_timelines(results):
    """Per measured row: the median time from the copy's start of every step, in order, and the
    median CPU time of its thread since its step before."""
    for label, timelines in results:
        print(f"\n{label}: steps, ms from the copy's start (of {len(timelines)} copies), and the CPU ms "
              f"its thread spent on it\n")
        print("| step | median | min | max | CPU |\n|---|---|---|---|---|")
        labels = []
        for line in timelines:
            for step in line:
                if step not in labels:
                    labels.append(step)
        rows = []
        for step in labels:
            times = sorted(line[step][0] for line in timelines if step in line)
            work = [line[step][1] for line in timelines if step in line and line[step][1] is not None]
            rows.append((step, times, statistics.median(work) if work else None))
        rows.sort(key=lambda row: (row[0].endswith("(count)"), statistics.median(row[1])))
        for step, values, work in rows:
            cpu = f"{work:.1f}" if work is not None else ""
            if step.endswith("(count)"):
                print(f"| {step} | {statistics.median(values):.0f} | {values[0]} | {values[-1]} | |")
            else:
                print(f"| {step} | {statistics.median(values):.1f} | {values[0]:.1f} | {values[-1]:.1f} | {cpu} |")
    sys.stdout.flush()


def wl_copy_picture(session, path):
    """wl-copy -t image/png with the file on its standard input, timed from its start."""
    with open(path, "rb") as f:
        process = subprocess.Popen(session.as_user(["wl-copy", "-t", "image/png"]), env=session.env(), stdin=f,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    session.processes.append(process)


def offer_picture_started(session, path):
    """The tests' client offering the file as image/png; the clock ran from its start."""
    session.start(session.bin["client"], "offer", f"image/png=@{path}", stdout=subprocess.DEVNULL)


def xclip_picture(env, path):
    """xclip -selection clipboard -t image/png -i FILE, timed from its start; xclip stays in the
    background as the owner until the next copy takes the clipboard."""
    subprocess.Popen(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", path], env=env,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class BridgeProgram:
    """`fennimar-bridge --x11` on the desktop: the watcher on the real clipboard, no windows."""

    def __init__(self, desktop, binary):
        self.home = tempfile.mkdtemp(prefix="fennimar-bridge-", dir=desktop.tmp)
        self.data_dir = os.path.join(self.home, "data")
        self.stderr_path = os.path.join(self.home, "stderr.txt")
        env = desktop.env()
        env.update({"HOME": self.home, "FENNIMAR_DATA_DIR": self.data_dir, **TRACE})
        with open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen([binary, "--x11"], env=env, stdin=subprocess.PIPE,
                                            stdout=subprocess.DEVNULL, stderr=err)
        wait_for(lambda: os.path.exists(os.path.join(self.data_dir, "fennimar.db")), 30, "the bridge's database")

    def stop(self):
        stop_processes([self.process])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--client")
    parser.add_argument("--copies", type=int, default=20)
    parser.add_argument("--picture-files", help="the picture-files program of the build: measure pictures too")
    parser.add_argument("--pictures", type=int, default=7)
    parser.add_argument("--bridge", help="fennimar-bridge: measure the X11 pictures with it too")
    parser.add_argument("--only", choices=("wayland", "x11", "kde"))
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    print("| copy to stored | median | p95 |\n|---|---|---|", flush=True)

    # Variants enough for the three rows that share a history: wl-copy, the client, X11.
    folder = png_files(os.path.abspath(args.picture_files), 3 * args.pictures) if args.picture_files else None
    picture_rows = []
    try:
        if args.only == "kde":
            session = KdeSession({"fennimar": binary}, {})
            try:
                program = WaylandProgram(session, ("--hidden",), env=TRACE)
                program.wait_loaded()
                report("Wayland (KWin 5.27, virtual output): wl-copy start → row stored",
                       measure(lambda text: wl_copy_started(session, text), program, args.copies))
                program.stop()
            finally:
                session.close()
            return
        if args.only != "x11":
            binaries = {"fennimar": binary}
            if args.client:
                binaries["client"] = os.path.abspath(args.client)
            session = WaylandSession(binaries)
            try:
                program = WaylandProgram(session, ("--hidden",), env=TRACE)
                program.wait_loaded()
                report("Wayland (headless sway): wl-copy start → row stored",
                       measure(lambda text: wl_copy_started(session, text), program, args.copies))
                if args.client:
                    report("Wayland (headless sway): a client's set_selection start → row stored",
                           measure(lambda text: offer_started(session, text), program, args.copies))
                if folder:
                    shared = shutil.copytree(folder, os.path.join(session.tmp, "pictures"))
                    os.chmod(shared, 0o755)
                    for name, label in PICTURES:
                        picture_rows.append((f"Wayland, wl-copy -t image/png start: {label}", measure_pictures(
                            lambda path: wl_copy_picture(session, path), program, shared, name, args.pictures)))
                        if args.client:
                            picture_rows.append((f"Wayland, a client's offer start: {label}", measure_pictures(
                                lambda path: offer_picture_started(session, path), program, shared, name,
                                args.pictures, first=args.pictures)))
                keep_selected_text(program)
                report("Wayland (headless sway): wl-copy --primary start → selection stored",
                       measure(lambda text: session.wl_copy(text, primary=True), program, args.copies))
                program.stop()
            finally:
                session.close()

        if args.only != "wayland":
            desktop = Desktop(1920, 1080)
            try:
                program = Program(desktop, binary, ("--hidden",), env=TRACE)
                program.wait_ready()
                report("X11 (Xvfb + openbox): xclip start → row stored",
                       measure(lambda text: desktop.set_clipboard(text), program, args.copies))
                if folder:
                    for name, label in PICTURES:
                        picture_rows.append((f"X11, desktop program, xclip -t image/png start: {label}",
                                             measure_pictures(lambda path: xclip_picture(desktop.env(), path),
                                                              program, folder, name, args.pictures,
                                                              first=2 * args.pictures)))
                keep_selected_text(program)

                def select(text):
                    subprocess.Popen(["xclip", "-selection", "primary", "-i"], stdin=subprocess.PIPE,
                                     env=desktop.env(), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL).communicate(text.encode(), timeout=10)
                report("X11 (Xvfb + openbox): xclip -selection primary start → selection stored",
                       measure(select, program, args.copies))
                program.stop()
                if folder and args.bridge:
                    bridge = BridgeProgram(desktop, os.path.abspath(args.bridge))
                    try:
                        for name, label in PICTURES:
                            picture_rows.append((f"X11, fennimar-bridge --x11, xclip -t image/png start: {label}",
                                                 measure_pictures(lambda path: xclip_picture(desktop.env(), path),
                                                                  bridge, folder, name, args.pictures)))
                    finally:
                        bridge.stop()
            finally:
                desktop.close()
    finally:
        if folder:
            shutil.rmtree(folder, ignore_errors=True)

    if picture_rows:
        print(f"\n| picture copied (median of {args.pictures}) | copy start → stored | min–max "
              f"| PNG copied → stored |\n|---|---|---|---|")
        results = [report_pictures(label, result) for label, result in picture_rows]
        print_timelines(results)


if __name__ == "__main__":
    main()
