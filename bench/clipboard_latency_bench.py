"""Copy to stored, as the user waits for it, in both kinds of session: the time from starting a
clipboard tool (wl-copy in headless sway, xclip on Xvfb + openbox) to the copied text's row in
the running desktop program's database, median and p95 of 20 copies each. Then the same for
selected text (the primary selection, with "Also keep selected text" on), which is recorded
only once it has stayed the same for half a second.

    clipboard_latency_bench.py --binary build/src/app/shell/fennimar \
        [--client build/tests/wayland/wl-test-client] [--copies 20]

wl-copy itself takes about 100 ms from its start to setting the selection; with --client the
Wayland session is measured again with the tests' own client, which sets it at once.
"""
import argparse
import os
import sqlite3
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "shell"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "wayland"))
from desktop import Desktop, Program  # noqa: E402
from wayland_session import WaylandProgram, WaylandSession  # noqa: E402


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--client")
    parser.add_argument("--copies", type=int, default=20)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    print("| copy to stored | median | p95 |\n|---|---|---|", flush=True)

    binaries = {"fennimar": binary}
    if args.client:
        binaries["client"] = os.path.abspath(args.client)
    session = WaylandSession(binaries)
    try:
        program = WaylandProgram(session, ("--hidden",))
        program.wait_loaded()
        report("Wayland (headless sway): wl-copy start → row stored",
               measure(lambda text: wl_copy_started(session, text), program, args.copies))
        if args.client:
            report("Wayland (headless sway): a client's set_selection start → row stored",
                   measure(lambda text: offer_started(session, text), program, args.copies))
        keep_selected_text(program)
        report("Wayland (headless sway): wl-copy --primary start → selection stored",
               measure(lambda text: session.wl_copy(text, primary=True), program, args.copies))
        program.stop()
    finally:
        session.close()

    desktop = Desktop(1920, 1080)
    try:
        program = Program(desktop, binary, ("--hidden",))
        program.wait_ready()
        report("X11 (Xvfb + openbox): xclip start → row stored",
               measure(lambda text: desktop.set_clipboard(text), program, args.copies))
        keep_selected_text(program)

        def select(text):
            subprocess.Popen(["xclip", "-selection", "primary", "-i"], stdin=subprocess.PIPE, env=desktop.env(),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).communicate(text.encode(), timeout=10)
        report("X11 (Xvfb + openbox): xclip -selection primary start → selection stored",
               measure(select, program, args.copies))
        program.stop()
    finally:
        desktop.close()


if __name__ == "__main__":
    main()
