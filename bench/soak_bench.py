"""A soak of the desktop program on a private Xvfb + openbox desktop: a long run of what a person
does over weeks, squeezed. The real program; copies made with xclip (texts and some pictures),
quick-window toggles with a search typed in each, main-window shows with a search and a scroll,
snippets used, the vault locked and unlocked. Reports PSS (the program and every process it
started), open file descriptors and threads at the start (after each activity ran once) and at the
end, and checks that every copy is in the history.

    soak_bench.py --binary build/src/app/shell/test/fennimar [--copies 10000] [--toggles 1000]
                  [--shows 200] [--locks 20]

The defaults are the full soak (10 minutes on an idle 15-core machine, half an hour on 2 cores);
`--copies 300 --toggles 30 --shows 10 --locks 3` is a short one. `--detail` adds PSS by process
and mapping, and the threads by name.
"""
import argparse
import os
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "shell"))
from desktop import Desktop, Program, fill_history, wait_for  # noqa: E402
from memory_bench import measure, processes, pss_mib  # noqa: E402

QUICK = "Fennimar quick paste"
PASSPHRASE = "correct horse battery staple"


def resources(program):
    """PSS of all the program's processes (MiB), and the program's descriptors and threads."""
    pss = 0.0
    for pid, _ in processes(program.process.pid):
        try:
            pss += pss_mib(pid)
        except OSError:
            pass
    pid = program.process.pid
    fds = len(os.listdir(f"/proc/{pid}/fd"))
    threads = len(os.listdir(f"/proc/{pid}/task"))
    return pss, fds, threads


def thread_names(program):
    """The program's threads by name, for the detail lines."""
    names = {}
    for task in os.listdir(f"/proc/{program.process.pid}/task"):
        try:
            with open(f"/proc/{program.process.pid}/task/{task}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        names[name] = names.get(name, 0) + 1
    return ", ".join(f"{name} {count}" if count > 1 else name for name, count in sorted(names.items()))


def stored_count(program):
    """Rows in the history, read from the database beside the program, so that pacing the
    copies costs the program nothing."""
    path = os.path.join(program.data_dir, "fennimar.db")
    with sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=5) as db:
        return db.execute("SELECT count(*) FROM clips").fetchone()[0]


def wait_stored(program, before):
    """Waits until the history holds more rows than `before`: each copy is recorded before
    the next one replaces it. A copy that never arrives shows in the final check."""
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            if stored_count(program) > before:
                return
        except sqlite3.OperationalError:
            pass  # the program holds the write lock for a moment
        time.sleep(0.02)


def picture_file(folder, n):
    """A small PNG that differs with n, made with ImageMagick."""
    path = os.path.join(folder, f"picture-{n}.png")
    colour = f"#{(n * 2654435761) & 0xFFFFFF:06x}"
    subprocess.run(["convert", "-size", "64x48", f"xc:{colour}", "-fill", "white", "-draw",
                    f"rectangle {n % 40},{n % 30} {n % 40 + 10},{n % 30 + 8}", path], check=True)
    return path


def toggle_quick(desktop, program, i):
    desktop.key("ctrl+alt+v")
    wait_for(lambda: program.viewable(QUICK), 30, "the quick window")
    desktop.run("xdotool", "type", "--delay", "20", f"copy {i % 97}")
    # The first Escape clears the search, the second hides the window.
    desktop.key("Escape")
    desktop.key("Escape")
    wait_for(lambda: not program.viewable(QUICK), 30, "the quick window to hide")


def show_main(desktop, program, snippet_id):
    program.call("open_main")
    wait_for(lambda: program.viewable("Fennimar"), 30, "the main window")
    program.js("""
        const list = document.querySelector('.clips');
        if (list) list.scrollTop = 4000;
        return true""")
    desktop.key("alt+F4")
    wait_for(lambda: not program.viewable("Fennimar"), 30, "the main window to hide")
    program.call("use_snippet", {"id": snippet_id, "paste": False})


def lock_cycle(program):
    program.call("vault_lock")
    program.call("vault_unlock", {"passphrase": PASSPHRASE})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--copies", type=int, default=10000)
    parser.add_argument("--toggles", type=int, default=1000)
    parser.add_argument("--shows", type=int, default=200)
    parser.add_argument("--locks", type=int, default=20)
    parser.add_argument("--picture-every", type=int, default=10, help="every Nth copy is a picture; 0: none")
    # Long enough for the web process's renewal (30 s into a rest) and for the threads its
    # out-of-sight first frame starts to end again (about 30 s later).
    parser.add_argument("--idle", type=int, default=90, help="seconds of rest before the first and the last figures")
    parser.add_argument("--env", action="append", default=[], help="NAME=VALUE for the program, to try a setting")
    parser.add_argument("--history", type=int, default=0,
                        help="text clips in the history before the start, so that the start already shows a "
                             "full history's pages and caches")
    parser.add_argument("--detail", action="store_true", help="PSS by process and mapping at the start and the end")
    args = parser.parse_args()
    desktop = Desktop(1920, 1080)
    pictures = tempfile.mkdtemp(prefix="fennimar-soak-")
    started = time.monotonic()
    try:
        env = dict(item.split("=", 1) for item in args.env)
        home = None
        if args.history:
            program = Program(desktop, os.path.abspath(args.binary), ("--hidden",), env=env)
            program.wait_ready()
            fill_history(program, args.history)
            home = program.home
        program = Program(desktop, os.path.abspath(args.binary), ("--hidden",), home=home, env=env)
        program.wait_ready(120)
        settings = program.call("app_info")["settings"]
        settings.update({"maxItems": 100000, "keepDays": 3650})
        program.call("save_settings", {"settings": settings})
        program.call("save_snippet", {"id": None, "name": "Sign-off", "keyword": "sig",
                                      "body": "Kind regards,\nSam"})
        # Once each before the first figures: the first show of a window, the first lock, start
        # threads and caches that stay for the life of the program.
        snippet_id = program.call("snippets")[0]["id"]
        toggle_quick(desktop, program, 0)
        show_main(desktop, program, snippet_id)
        # A picture: its text is read once, which loads the recognition library for good.
        before = stored_count(program)
        subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", picture_file(pictures, 0)],
                       env=desktop.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
        wait_stored(program, before)
        program.call("vault_enable", {"passphrase": PASSPHRASE})
        lock_cycle(program)
        # The same rest as before the last figures: the thread pools' idle workers have ended.
        time.sleep(args.idle)
        start = resources(program)
        print(f"start: PSS {start[0]:.0f} MiB, {start[1]} descriptors, {start[2]} threads", flush=True)
        if args.detail:
            print("  by process:", measure(program, True), flush=True)
            print("  threads:", thread_names(program), flush=True)

        copied = set()
        steps = max(args.copies, 1)
        every_toggle = max(steps // max(args.toggles, 1), 1)
        every_show = max(steps // max(args.shows, 1), 1)
        every_lock = max(steps // max(args.locks, 1), 1)
        for i in range(args.copies):
            before = stored_count(program)
            if args.picture_every and i % args.picture_every == args.picture_every - 1:
                path = picture_file(pictures, i)
                subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", path], env=desktop.env(),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
                os.remove(path)
            else:
                text = f"Soak copy {i}: the quick brown fox jumps over the lazy dog"
                desktop.set_clipboard(text)
                copied.add(text)
            wait_stored(program, before)
            if i % every_toggle == 0:
                toggle_quick(desktop, program, i)
            if i % every_show == 0:
                show_main(desktop, program, snippet_id)
            if i % every_lock == every_lock // 2:
                lock_cycle(program)
            if i % 500 == 499:
                now = resources(program)
                print(f"{i + 1} copies: PSS {now[0]:.0f} MiB, {now[1]} descriptors, {now[2]} threads "
                      f"({time.monotonic() - started:.0f} s)", flush=True)

        time.sleep(3)
        end = resources(program)
        print(f"end: PSS {end[0]:.0f} MiB, {end[1]} descriptors, {end[2]} threads", flush=True)
        if args.detail:
            print("end by process:", measure(program, True), flush=True)
        # What the web engine's collector and allocator give back once the program rests, as it
        # does most of a day: the figures that matter over weeks.
        time.sleep(args.idle)
        rested = resources(program)
        if args.detail:
            print("at rest by process:", measure(program, True), flush=True)
            print("  threads:", thread_names(program), flush=True)
        # Page by page: a list answer holds at most 1,000 rows. (The database can't be read
        # directly: with the vault on, its texts are sealed.)
        texts, offset = set(), 0
        while True:
            page = program.call("list_clips", {"query": {"limit": 1000, "offset": offset}})
            texts.update(clip["preview"] for clip in page)
            if len(page) < 1000:
                break
            offset += len(page)
        missing = sorted(copied - texts)
        print(f"\nsoak_bench: {args.copies} copies, {args.toggles} quick toggles, {args.shows} main shows, "
              f"{args.locks} lock cycles in {time.monotonic() - started:.0f} s (load {os.getloadavg()[0]:.1f})")
        print(f"  start: PSS {start[0]:.0f} MiB, {start[1]} descriptors, {start[2]} threads")
        print(f"  end:   PSS {end[0]:.0f} MiB ({(end[0] / start[0] - 1) * 100:+.1f} %), {end[1]} descriptors, "
              f"{end[2]} threads")
        print(f"  after {args.idle} s at rest: PSS {rested[0]:.0f} MiB ({(rested[0] / start[0] - 1) * 100:+.1f} %), "
              f"{rested[1]} descriptors, {rested[2]} threads")
        print(f"  copies missing from the history: {len(missing)}" + (f" (first: {missing[0]!r})" if missing else ""))
        program.stop()
        return 1 if missing else 0
    finally:
        desktop.close()
        subprocess.run(["rm", "-rf", pictures])


if __name__ == "__main__":
    sys.exit(main())
