"""Copy to stored and Enter to pasted on GNOME Shell (Wayland, headless, with Fennimar's shell
extension), as the user waits for them:

- copy → stored: from a Wayland program's copy (the tests' copier: a GTK window told over its
  standard input, which sets the clipboard at once) to the copied text's row in the running
  program's database; the shell hands the copy on to Xwayland, where the program reads it, and
  the extension names its source;
- Enter → pasted: from the Enter key's press in the quick window (opened with Ctrl+Alt+V over a
  GTK field on Wayland) to the clip's text in that field: the quick window hides, the focus goes
  back, the program waits 180 ms and asks the extension to type Ctrl+V.

    gnome_latency_bench.py --binary build/src/app/shell/test/fennimar \
        --extension build/gnome-shell-extension/legacy/fennimar@fennimar.com [--copies 20] [--pastes 8]
"""
import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "gnome"))
from gnome_e2e_test import COPIER, PASTE_TARGET, REMOTE_INPUT, Window, clips  # noqa: E402
from gnome_session import GnomeSession, WaylandProgram, program_env, wait_for  # noqa: E402


def report(label, times):
    ms = sorted(t * 1000 for t in times)
    p95 = ms[min(len(ms) - 1, round(0.95 * (len(ms) - 1)))]
    print(f"{label}: median {statistics.median(ms):.0f} ms, p95 {p95:.0f} ms, max {ms[-1]:.0f} ms ({len(ms)} runs)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--extension", required=True)
    parser.add_argument("--copies", type=int, default=20)
    parser.add_argument("--pastes", type=int, default=8)
    args = parser.parse_args()
    binaries = {"fennimar": os.path.abspath(args.binary), "target": PASTE_TARGET, "copier": COPIER,
                "remote": REMOTE_INPUT}
    session = GnomeSession(binaries, extension=os.path.abspath(args.extension))
    program = WaylandProgram(session, ["--hidden"], x11=True, env=program_env())
    try:
        program.wait_loaded()
        wait_for(lambda: program.call("app_info").get("gnome", {}).get("keybinding"), 30, "the extension")
        copier = Window(session, session.bin["copier"])
        copy_times = []
        for n in range(args.copies):
            text = f"bench copy {n} {time.monotonic_ns()}"
            started = time.monotonic()
            copier.process.stdin.write(f'"{text}"\n')
            copier.process.stdin.flush()
            wait_for(lambda: text in [c[1] for c in clips(program)], 10, "the copy stored", interval=0.002)
            copy_times.append(time.monotonic() - started)
            time.sleep(0.3)
        copier.close()
        report("GNOME 43 (headless, extension): a Wayland program's copy → row stored", copy_times)

        paste_times = []
        open_times = []
        target = Window(session, session.bin["target"])
        for n in range(args.pastes):
            wanted = "bench copy"
            before = target.text()
            pressed = time.monotonic()
            session.keys("Control_L", "Alt_L", "v")
            wait_for(lambda: program.windows()["quick"]["active"], 10, "the quick window with the keyboard",
                     interval=0.002)
            open_times.append(time.monotonic() - pressed)
            wait_for(lambda: wanted in program.page_text("quick"), 10, "the list")
            time.sleep(0.3)
            started = time.monotonic()
            session.keys("Return")
            # Whichever clip the list shows first.
            wait_for(lambda: target.text() != before, 10, "the paste", interval=0.002)
            paste_times.append(time.monotonic() - started)
            time.sleep(0.5)
        target.close()
        report("GNOME 43 (headless, extension): Ctrl+Alt+V → quick window active (keys sent through mutter's "
               "remote desktop, from sending the keys: the helper spends 120 ms pressing and releasing them)", open_times)
        report("GNOME 43 (headless, extension): Enter in the quick window → text in a Wayland field", paste_times)
    finally:
        program.stop()
        session.close()


if __name__ == "__main__":
    main()
