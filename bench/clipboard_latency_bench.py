"""Copy to stored, as the user waits for it, in both kinds of session: the time from starting a
clipboard tool (wl-copy in headless sway, xclip on Xvfb + openbox) to the copied text's row in
the running desktop program's database, median and p95 of 20 copies each.

    clipboard_latency_bench.py --binary build/src/app/shell/fennimar [--copies 20]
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
    parser.add_argument("--copies", type=int, default=20)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    print("| copy to stored | median | p95 |\n|---|---|---|", flush=True)

    session = WaylandSession({"fennimar": binary})
    try:
        program = WaylandProgram(session, ("--hidden",))
        program.wait_loaded()
        report("Wayland (headless sway): wl-copy start → row stored",
               measure(lambda text: session.wl_copy(text), program, args.copies))
        program.stop()
    finally:
        session.close()

    desktop = Desktop(1920, 1080)
    try:
        program = Program(desktop, binary, ("--hidden",))
        program.wait_ready()
        report("X11 (Xvfb + openbox): xclip start → row stored",
               measure(lambda text: desktop.set_clipboard(text), program, args.copies))
        program.stop()
    finally:
        desktop.close()


if __name__ == "__main__":
    main()
