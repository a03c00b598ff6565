"""Measures the desktop program on a private Xvfb + openbox desktop (tests/shell/desktop.py):

- launch to the main window mapped, and to its list drawn (the window drawn after the page
  rendered its list), with an empty history and with --clips clips, with every step of the
  start from the program's start-up trace (FENNIMAR_TRACE_START=1), against another build
  interleaved run by run when --against names one;
- start to both windows built and the shortcut grabbed, and to both pages loaded;
- start with --hidden to ready (event loop running, pages loaded);
- shortcut key press (xdotool) to the quick window mapped, and to its list drawn (the view
  drawn into its window after the page rendered its rows), the first press after start apart,
  with a history of 100,000 clips;
- the command line: one `fennimar list --limit 10` against the running program with the same
  history, from starting the process to its end (median of --cli-runs);
- the main window's search: a key press in its search field (xdotool) to the new rows in the
  page's next frame and to that frame painted, with --clips clips, for the same keys as the
  browser benchmark of ui/e2e/history-perf.e2e.ts (scripts/bench-ui), in WebKitGTK.

    desktop_bench.py --binary build/src/app/shell/test/fennimar [--runs 5] [--clips 100000]
                     [--only launch,start,shortcut,cli,search] [--against OTHER/fennimar]
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "shell"))
from desktop import Desktop, Program, TimeoutError_, fill_history, wait_for  # noqa: E402

QUICK = "Fennimar quick paste"


def ms(a, b):
    return b - a


def median(values):
    return statistics.median(values) if values else float("nan")


# One line of the start-up trace: ms since the process started, the step, the monotonic clock.
TRACE_LINE = re.compile(r"^fennimar start: +[-\d.]+ ms (.+) \(monotonic ([\d.]+)\)$")


def launch_once(desktop, binary, home):
    """One launch with the start-up trace on: each step's time in ms from the moment the process
    was spawned (Program notes the monotonic clock just before it spawns)."""
    program = Program(desktop, binary, (), home=home, env={"FENNIMAR_TRACE_START": "1"})
    spawned = program.started * 1000
    try:
        wait_for(lambda: "main list drawn" in program.stderr(), 60, "the main window's list drawn")
        # What start-up does after the first frame, for the per-step table.
        wait_for(lambda: "quick warmed up" in program.stderr(), 20, "the quick window's warm-up")
        steps = {}
        for line in program.stderr().splitlines():
            match = TRACE_LINE.match(line)
            if match and match.group(1) not in steps:
                steps[match.group(1)] = float(match.group(2)) - spawned
        return steps
    finally:
        program.stop()


def launch(desktop, binaries, clips, runs):
    """Launch → main window mapped and → its list drawn, empty and with `clips` clips, each
    binary in turn within every run so that a change of machine load hits them alike."""
    homes = {}
    for label in ("empty", f"{clips} clips"):
        program = Program(desktop, binaries[0], ("--hidden",))
        program.wait_ready()
        if label == "empty":
            program.stop()
        else:
            fill_history(program, clips)
        homes[label] = program.home
    samples = {(label, b): [] for label in homes for b in binaries}
    missed = {key: 0 for key in samples}
    for run in range(runs + 1):
        for label, home in homes.items():
            for binary in binaries:
                try:
                    steps = launch_once(desktop, binary, home)
                except TimeoutError_ as e:
                    # A launch that never drew its list (seen with either build at a load of 6
                    # and more) is told and left out, rather than ending the whole measurement.
                    print(f"launch {label} {binary}: {e}", flush=True)
                    missed[(label, binary)] += 1
                    continue
                # The first round reads the programs and the database from disk: not counted.
                if run > 0:
                    samples[(label, binary)].append(steps)
                print(f"launch {label} {binary}: mapped {steps.get('main mapped', float('nan')):.0f} ms,"
                      f" list drawn {steps['main list drawn']:.0f} ms" + ("" if run else " (warm-up, not counted)"),
                      flush=True)
    results = {}
    for (label, binary), runs_steps in samples.items():
        name = binary if len(binaries) > 1 else ""
        order = sorted({s for steps in runs_steps for s in steps},
                       key=lambda s: median([steps[s] for steps in runs_steps if s in steps]))
        left_out = f", {missed[(label, binary)]} left out" if missed[(label, binary)] else ""
        print(f"\nsteps of a launch, {label}{', ' + name if name else ''} (ms from spawn, median of"
              f" {len(runs_steps)}{left_out}):")
        for step in order:
            print(f"  {median([steps[step] for steps in runs_steps if step in steps]):7.0f}  {step}")
        suffix = f" [{name}]" if name else ""
        results[f"launch to main window mapped, {label}{suffix}"] = median(
            [steps["main mapped"] for steps in runs_steps])
        results[f"launch to main list drawn, {label}{suffix}"] = median(
            [steps["main list drawn"] for steps in runs_steps])
    return results


# The clips of the search measurement, as the browser benchmark's: every one holds "clip", one in
# 5,000 "zephyr".
SEARCH_WORDS = ("invoices", "meetings", "travel", "recipes", "notes")


def search_text(i):
    n = i + 1
    return f"clip {n} about {SEARCH_WORDS[n % 5]}" + (" zephyr" if n % 5000 == 0 else "")


# Each key pressed, after the one before it, what the list shows once its answer is drawn in the
# window, and once every row of it is in the page (the whole list back after a narrow search
# draws the rows in view first, the others a frame later).
SEARCH_KEYS = (
    ('narrow prefix "z" (20 rows)', "z", "rows() === 20", "true"),
    ('Backspace from "z" to the whole list (200 rows)', "BackSpace", "rows() >= 20 && marks() === 0", "rows() === 200"),
    ('broad prefix "c" (every clip, 200 shown)', "c", "marks() === 200", "true"),
    ('Backspace from "c" to the whole list (200 rows)', "BackSpace", "rows() === 200 && marks() === 0", "true"),
)


def search(desktop, binary, clips, runs):
    """Key press in the main window's search field to its rows drawn, in the real program."""
    program = Program(desktop, binary, ("--hidden",))
    program.wait_ready()
    fill_history(program, clips, search_text)
    program = Program(desktop, binary, (), home=program.home)
    program.wait_ready(120)
    main = wait_for(program.main_window, 20, "the main window")
    wait_for(lambda: program.viewable("Fennimar"), 20, "the main window on the screen")
    desktop.run("xdotool", "windowactivate", "--sync", str(main))
    wait_for(lambda: program.js("return document.querySelectorAll('.clips [role=option]').length") == 200, 60,
             "the whole list")
    program.js("document.querySelector('.search-field').focus(); return true")
    times = {label: [] for label, _, _, _ in SEARCH_KEYS}
    for _ in range(runs):
        for label, key, shown, every in SEARCH_KEYS:
            time.sleep(0.8)  # the last list's rows have come in (their entrance is at most 0.47 s)
            # From the key press in the page (as the browser benchmark times it): the first
            # animation frame whose rows are the answer's, and the task after that frame (its
            # rendering done).
            program.js("""
                window.__drawn = null;
                const rows = () => document.querySelectorAll('.clips [role=option]').length;
                const marks = () => document.querySelectorAll('.clips [role=option] mark').length;
                // The list's round trip, to split the key's time into its parts.
                const ipc = window.webkit.messageHandlers.ipc;
                window.__post = window.__post || ipc.postMessage.bind(ipc);
                let sent = NaN, back = NaN;
                ipc.postMessage = async (message) => {
                  if (message.cmd !== 'list_clips') return window.__post(message);
                  sent = performance.now();
                  const result = await window.__post(message);
                  back = performance.now();
                  return result;
                };
                document.addEventListener('keydown', () => {
                  // When the page has the key: the event's own time stamp comes from the X
                  // server's clock, which WebKitGTK maps onto the page's only roughly.
                  const key = performance.now();
                  // The answer's rows written: the first change to the list, seen once the
                  // script that made it has run.
                  let written = NaN;
                  const observer = new MutationObserver(() => {
                    written = performance.now();
                    observer.disconnect();
                  });
                  observer.observe(document.querySelector('.clips'),
                                   { subtree: true, childList: true, characterData: true, attributes: true });
                  const check = () => {
                    if (!(%s)) return requestAnimationFrame(check);
                    const frame = performance.now();
                    setTimeout(() => {
                      const painted = performance.now();
                      const all = () => {
                        if (!(%s)) return requestAnimationFrame(all);
                        window.__drawn = [frame - key, painted - key, written - key, sent - key, back - key,
                                          performance.now() - key];
                      };
                      all();
                    }, 0);
                  };
                  requestAnimationFrame(check);
                }, { capture: true, once: true });
                return true""" % (shown, every))
            desktop.run("xdotool", "key", key)
            times[label].append(wait_for(lambda: program.js("return window.__drawn"), 20, f"the rows of {label}"))
    program.stop()
    results = {}
    for label, measured in times.items():
        frames = sorted(t[0] for t in measured)
        painted = sorted(t[1] for t in measured)
        p95 = frames[max(0, -(-len(frames) * 95 // 100) - 1)]
        part = lambda i: median([t[i] for t in measured])
        print(f"search, {label}: frame {[round(t) for t in frames]}, painted {[round(t) for t in painted]};"
              f" medians from the key: query sent {part(3):.1f}, answer back {part(4):.1f}, rows written"
              f" {part(2):.1f}, every row in the page {part(5):.1f} ms", flush=True)
        results[f"main window search, key press to rows in a frame, {label} ({clips} clips)"] = median(frames)
        results[f"main window search, 95th percentile of the same, {label} ({clips} clips)"] = p95
        results[f"main window search, key press to that frame painted, {label} ({clips} clips)"] = median(painted)
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--clips", type=int, default=100000)
    parser.add_argument("--cli-runs", type=int, default=20)
    parser.add_argument("--only", default="launch,start,shortcut,cli,search",
                        help="which measurements, comma-separated: launch, start, shortcut, cli, search")
    parser.add_argument("--against", help="another build's fennimar, launched in turn with --binary")
    args = parser.parse_args()
    only = set(args.only.split(","))
    binary = os.path.abspath(args.binary)
    desktop = Desktop(1920, 1080)
    results = {}
    try:
        if "launch" in only:
            binaries = [binary] + ([os.path.abspath(args.against)] if args.against else [])
            results.update(launch(desktop, binaries, args.clips, args.runs))

        # Start-up, shown and hidden.
        for label, argv in (("start", ()), ("start --hidden", ("--hidden",))) if "start" in only else ():
            built, loaded = [], []
            for _ in range(args.runs):
                spawned = time.time() * 1000
                program = Program(desktop, binary, argv)
                program.wait_ready()
                t = program.probe({"trace": True})
                built.append(ms(spawned, max(t["windowsBuiltMs"], t["shortcutMs"], t["readyMs"])))
                loaded.append(ms(spawned, max(t["mainLoadedMs"], t["quickLoadedMs"], t["readyMs"])))
                program.stop()
            results[f"{label}: to windows built, shortcut grabbed, loop running"] = median(built)
            results[f"{label}: to both pages loaded"] = median(loaded)
            print(label, built, loaded, flush=True)

        if "search" in only:
            results.update(search(desktop, binary, args.clips, args.runs))

        if not only & {"shortcut", "cli"}:
            return report(results, args)
        # The shortcut and the command line with a large history.
        program = Program(desktop, binary, ("--hidden",))
        program.wait_ready()
        fill_history(program, args.clips)
        program = Program(desktop, binary, ("--hidden",), home=program.home)
        program.wait_ready(120)
        count = len(program.call("list_clips", {"query": {"limit": 1}}))
        assert count == 1
        mapped, drawn = [], []
        for _ in range(args.runs if "shortcut" in only else 0):
            # The page marks the first animation frame in which its rows are in the document, and
            # the moment that frame's rendering is done (the task after it). The list is drawn
            # when the program next draws the view into its window after that.
            program.js("""
                window.__paintedAt = 0;
                const rows = () => document.querySelectorAll('[role=option]').length;
                window.__deliver = window.__deliver || window.__fennimarEvent;
                window.__fennimarEvent = (name, payload) => {
                  window.__deliver(name, payload);
                  if (name !== 'quick-shown') return;
                  const check = () => {
                    if (rows() === 0) return requestAnimationFrame(check);
                    setTimeout(() => { window.__paintedAt = performance.timeOrigin + performance.now(); }, 0);
                  };
                  requestAnimationFrame(check);
                };
                return true""", "quick")
            desktop.key("ctrl+alt+v")
            wait_for(lambda: program.viewable(QUICK), 20, "the quick window")
            painted_at = wait_for(lambda: program.js("return window.__paintedAt", "quick"), 20, "the list painted")

            def drawn_after_painted():
                trace = program.probe({"trace": True})
                return trace if any(d >= painted_at for d in trace["quickDrawsMs"]) else None
            t = wait_for(drawn_after_painted, 20, "the list drawn in the window")
            drawn_at = min(d for d in t["quickDrawsMs"] if d >= painted_at)
            # From the moment the program received the key press (the X server's delivery is
            # not counted; xdotool's own start-up would dwarf it).
            mapped.append(ms(t["keyPressMs"], t["quickMappedMs"]))
            drawn.append(ms(t["keyPressMs"], drawn_at))
            print(f"key press to: mapped {mapped[-1]:.0f} ms, list painted in the page {ms(t['keyPressMs'], painted_at):.0f} ms,"
                  f" list drawn in the window {drawn[-1]:.0f} ms", flush=True)
            program.call("hide_quick")
            wait_for(lambda: not program.viewable(QUICK), 20, "the quick window to hide")
            time.sleep(0.3)
        if drawn:
            results[f"first shortcut press after start to quick list drawn ({args.clips} clips)"] = drawn[0]
            results[f"shortcut press to quick window mapped ({args.clips} clips)"] = median(mapped)
            results[f"shortcut press to quick list drawn ({args.clips} clips)"] = median(drawn)
        if "cli" in only:
            results[f"`fennimar list --limit 10` round trip ({args.clips} clips)"] = command_line(program, args.cli_runs)
        program.stop()
    finally:
        desktop.close()
    report(results, args)


def command_line(program, runs):
    """Median wall time of `fennimar list --limit 10`, process start to end, as a script sees it."""
    times = []
    for _ in range(runs + 1):
        start = time.perf_counter()
        done = subprocess.run([program.binary, "list", "--limit", "10"], env=program.env, capture_output=True)
        times.append((time.perf_counter() - start) * 1000)
        assert done.returncode == 0 and len(done.stdout.splitlines()) == 10, done
    # The first run reads the program from disk and warms the program's statement cache.
    print("fennimar list --limit 10:", [f"{t:.1f}" for t in times], flush=True)
    return median(times[1:])


def report(results, args):
    for name, value in results.items():
        if isinstance(value, tuple):
            print(f"{name}: {value[0]:.1f} + {value[1]:.1f} = {value[2]:.1f} MiB")
        else:
            runs = args.cli_runs if name.startswith("`") else args.runs
            decimals = 1 if name.startswith("`") else 0
            print(f"{name}: {value:.{decimals}f} ms" + ("" if name.startswith("first") else f" (median of {runs})"))


if __name__ == "__main__":
    main()
