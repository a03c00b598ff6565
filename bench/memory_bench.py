"""Memory of the desktop program on a private Xvfb + openbox desktop (tests/shell/desktop.py):
PSS (/proc/PID/smaps_rollup) of the program and of every process it started (the web process,
the network process and the sandbox's helpers), medians of --runs starts:

- hidden after start (`--hidden`, both pages loaded, settled);
- after both windows were shown and used (the quick window with a search typed, the main window
  with a search and a scroll) and hidden again, settled;

with an empty history and with --clips clips. With --detail, where the program's and the web
process's memory goes: PSS by mapping (anonymous memory, the heap, each library).

    memory_bench.py --binary build/src/app/shell/test/fennimar [--runs 3] [--clips 100000] [--detail]
"""
import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "shell"))
from desktop import Desktop, Program, fill_history, wait_for  # noqa: E402

QUICK = "Fennimar quick paste"
SETTLE_S = 3


def children_of():
    children, names = {}, {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{entry}/comm") as f:
                names[int(entry)] = f.read().strip()
            children.setdefault(parent, []).append(int(entry))
        except (OSError, IndexError, ValueError):
            pass
    return children, names


def processes(pid):
    """The program and every process below it, with their names."""
    children, names = children_of()
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append((p, names.get(p, "?")))
        todo.extend(children.get(p, []))
    return out


def pss_mib(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        return sum(int(line.split()[1]) for line in f if line.startswith("Pss:")) / 1024


def by_mapping(pid, top=8):
    """The largest PSS shares of a process by what is mapped: a file's name, [heap], or anon."""
    shares, name = {}, None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            first = line.split()
            if "-" in first[0] and len(first) >= 5 and not line.startswith(("Pss", "Rss")):
                name = os.path.basename(first[5]) if len(first) > 5 else "anon"
                name = name.split(".so")[0] if ".so" in name else name
            elif line.startswith("Pss:"):
                shares[name] = shares.get(name, 0) + int(first[1]) / 1024
    return sorted(shares.items(), key=lambda kv: -kv[1])[:top]


def measure(program, detail):
    rows = {}
    for pid, name in processes(program.process.pid):
        try:
            rows[name] = rows.get(name, 0) + pss_mib(pid)
            if detail and (pid == program.process.pid or name.startswith("WebKitWebProces")):
                print(f"  {name} ({pid}):", ", ".join(f"{k} {v:.1f}" for k, v in by_mapping(pid)), flush=True)
        except OSError:
            pass
    return rows


def use_both_windows(desktop, program):
    desktop.key("ctrl+alt+v")
    wait_for(lambda: program.viewable(QUICK), 30, "the quick window")
    desktop.run("xdotool", "type", "--delay", "30", "clip 12")
    time.sleep(1)
    program.call("hide_quick")
    wait_for(lambda: not program.viewable(QUICK), 30, "the quick window to hide")
    program.call("open_main")
    wait_for(lambda: program.viewable("Fennimar"), 30, "the main window")
    program.js("""
        const field = document.querySelector('input[type=search], input[aria-label=Search]');
        if (field) { field.value = 'number 4'; field.dispatchEvent(new Event('input', {bubbles: true})); }
        const list = document.querySelector('.clips');
        if (list) list.scrollTop = 5000;
        return true""")
    time.sleep(1)
    desktop.key("alt+F4")
    wait_for(lambda: not program.viewable("Fennimar"), 30, "the main window to hide")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--env", action="append", default=[], help="NAME=VALUE for the program, to try a setting")
    parser.add_argument("--binary", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--clips", type=int, default=100000)
    parser.add_argument("--detail", action="store_true")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    env = dict(item.split("=", 1) for item in args.env)
    desktop = Desktop(1920, 1080)
    results = {}
    try:
        home = None
        for clips in (0, args.clips):
            if clips:
                program = Program(desktop, binary, ("--hidden",))
                program.wait_ready()
                fill_history(program, clips)
                home = program.home
            hidden, used = [], []
            for run in range(args.runs):
                program = Program(desktop, binary, ("--hidden",), home=home, env=env)
                program.wait_ready(120)
                time.sleep(SETTLE_S)
                print(f"{clips} clips, run {run + 1}, hidden after start:", flush=True)
                hidden.append(measure(program, args.detail))
                use_both_windows(desktop, program)
                time.sleep(SETTLE_S)
                print(f"{clips} clips, run {run + 1}, after both windows were shown and hidden:", flush=True)
                used.append(measure(program, args.detail))
                program.stop()
            for label, runs in (("hidden after start", hidden), ("after both windows shown and hidden", used)):
                total = statistics.median(sum(r.values()) for r in runs)
                parts = {name: statistics.median(r.get(name, 0) for r in runs) for name in runs[0]}
                results[f"PSS {label}, {clips} clips (MiB)"] = (total, parts)
    finally:
        desktop.close()
    load = os.getloadavg()[0]
    print(f"\nmemory_bench, median of {args.runs} (load {load:.1f})")
    for label, (total, parts) in results.items():
        split = ", ".join(f"{name} {mib:.0f}" for name, mib in sorted(parts.items(), key=lambda kv: -kv[1]) if mib >= 1)
        print(f"  {label}: {total:.0f} ({split})")


if __name__ == "__main__":
    main()
