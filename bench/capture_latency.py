#!/usr/bin/env python3
"""Copy-to-kept latency of Keepora beside CopyQ, measured end to end.

For each repository size, Keepora runs on a private X display with a program
folder pre-filled with that many items; 50 unique texts are copied with xclip
0.3 s apart, and each copy is timed until the container on disk has been
replaced (the moment the item is kept for good; it is in the table before
that). CopyQ runs on a display of its own with the same copies, timed until
the item is visible in its model (a long-running `copyq eval` script that
polls read(0) every millisecond). Prints the medians and their ratio.

Usage: bench/capture_latency.py [--sizes 0,1000,10000,100000] [--copies 50]
Needs a build with -DKEEPORA_BUILD_BENCH=ON in build/ (or --build DIR) and
the Debian packages xvfb, icewm, xclip and copyq.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

DEVNULL = subprocess.DEVNULL


def now_ms():
    return time.time() * 1000.0


class Desktop:
    """A private Xvfb display with icewm, and a private home."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="kp-bench-")
        self.procs = []
        self.clients = []  # xclip processes serving copies, ended at close
        for n in range(300, 400):
            if not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}"):
                self.display = f":{n}"
                break
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env = dict(os.environ, DISPLAY=self.display, HOME=self.home,
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb")
        self.spawn(["Xvfb", self.display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"])
        wait_until(lambda: os.path.exists(f"/tmp/.X11-unix/X{self.display[1:]}"), 10)
        self.spawn(["icewm"])
        wait_until(lambda: subprocess.run(["xdotool", "search", "--name", "^SystemTray$"], env=self.env,
                                          stdout=DEVNULL, stderr=DEVNULL).returncode == 0, 15)

    def spawn(self, args, **kw):
        p = subprocess.Popen(args, env=self.env, stdout=kw.pop("stdout", DEVNULL),
                             stderr=kw.pop("stderr", DEVNULL), **kw)
        self.procs.append(p)
        return p

    def run(self, args, **kw):
        return subprocess.run(args, env=self.env, **kw)

    def copy(self, text):
        # -quiet keeps xclip in the foreground, so the PID we hold is the one
        # that serves the selection; it ends by itself when the next copy takes
        # the selection over, and close() ends whatever is left.
        p = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"], stdin=subprocess.PIPE, env=self.env,
                             stdout=DEVNULL, stderr=DEVNULL)
        p.stdin.write(text.encode())
        p.stdin.close()
        self.clients = [c for c in self.clients if c.poll() is None] + [p]

    def close(self):
        for p in reversed(self.clients + self.procs):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(self.home, ignore_errors=True)


def wait_until(condition, seconds, step=0.001):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(step)
    return False


def texts(run, count):
    return [f"copy-{run}-{i}: " + ("unique words for the clipboard history " * 6)[:180] for i in range(count)]


def measure_keepora(build, size, count, big_mb):
    desk = Desktop()
    try:
        program_dir = os.path.join(desk.home, "program")
        os.makedirs(program_dir)
        program = os.path.join(program_dir, "keepora")
        shutil.copy(os.path.join(build, "app", "keepora"), program)
        subprocess.run([os.path.join(build, "bench", "keepora-bench-fill"), program_dir, str(size)], check=True)
        container = os.path.join(program_dir, "data", "OrvantoSettings", "ClipboardContainer.stm")
        desk.spawn([program], cwd=program_dir)
        if not wait_until(lambda: desk.run(["xdotool", "search", "--onlyvisible", "--name", "^Keepora 2.4.0$"],
                                           stdout=DEVNULL).returncode == 0, 60, 0.05):
            raise RuntimeError("Keepora did not start")
        time.sleep(0.5)

        def inode():
            try:
                return os.stat(container).st_ino
            except FileNotFoundError:
                return None

        latencies = []
        sent = texts(f"k{size}", count)
        for text in sent:
            before = inode()
            t0 = now_ms()
            desk.copy(text)
            if not wait_until(lambda: inode() != before, 10):
                raise RuntimeError("copy not kept within 10 s")
            latencies.append(now_ms() - t0)
            time.sleep(max(0.0, 0.3 - (now_ms() - t0) / 1000.0))
        big = None
        if big_mb:
            before = inode()
            t0 = now_ms()
            desk.copy("big " + "x" * (big_mb * 1024 * 1024))
            wait_until(lambda: inode() != before, 30)
            big = now_ms() - t0
        # Every copy must really be in the container.
        out = subprocess.run([os.path.join(build, "app", "keepora-inspect"), "--json",
                              os.path.join(program_dir, "data")], capture_output=True, check=True).stdout
        contents = {item["TheContent"].rstrip("\r\n") for item in json.loads(out)["items"]}
        missing = [t for t in sent if t not in contents]
        if missing:
            raise RuntimeError(f"{len(missing)} copies missing from the container")
        return latencies, big
    finally:
        desk.close()


def measure_copyq(size, count):
    desk = Desktop()
    try:
        desk.spawn(["copyq"])
        if not wait_until(lambda: desk.run(["copyq", "eval", "1"], stdout=DEVNULL, stderr=DEVNULL).returncode == 0,
                          30, 0.1):
            raise RuntimeError("CopyQ did not start")
        desk.run(["copyq", "config", "maxitems", "10000"], stdout=DEVNULL, check=True)
        for start in range(0, size, 1000):
            n = min(1000, size - start)
            desk.run(["copyq", "eval",
                      f"for (var i = {start}; i < {start + n}; ++i) add('Item ' + i + ': ' + "
                      f"'The quick brown fox jumps over the lazy dog. '.repeat(5).substr(0, 190))"],
                     stdout=DEVNULL, check=True)
        monitor = desk.spawn(["copyq", "eval",
                              "var last = str(read(0)); while (true) { var s = str(read(0)); "
                              "if (s != last) { print(Date.now() + ' ' + s.split(':')[0] + String.fromCharCode(10)); "
                              "last = s; } "
                              "sleep(1); }"],
                             stdout=subprocess.PIPE, text=True, bufsize=1)
        time.sleep(0.5)
        latencies = []
        for text in texts(f"q{size}", count):
            key = text.split(":")[0]
            t0 = now_ms()
            desk.copy(text)
            seen = None
            while seen is None:
                line = monitor.stdout.readline()
                if not line:
                    raise RuntimeError("CopyQ monitor ended")
                stamp, _, name = line.strip().partition(" ")
                if name == key:
                    seen = float(stamp)
            latencies.append(seen - t0)
            time.sleep(max(0.0, 0.3 - (now_ms() - t0) / 1000.0))
        return latencies
    finally:
        desk.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--sizes", default="0,1000,10000,100000")
    parser.add_argument("--copies", type=int, default=50)
    parser.add_argument("--big-mb", type=int, default=20, help="size of the one big text copy (0: none)")
    parser.add_argument("--no-copyq", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    rows = []
    for size in [int(s) for s in args.sizes.split(",")]:
        kp, big = measure_keepora(build, size, args.copies, args.big_mb if size == 0 else 0)
        q = None
        if not args.no_copyq and size <= 10000 and shutil.which("copyq"):
            q = measure_copyq(size, args.copies)
        rows.append((size, statistics.median(kp), max(kp), q and statistics.median(q)))
        if big is not None:
            print(f"{args.big_mb} MB text copy kept on disk in {big:.0f} ms", flush=True)
        print(f"size {size}: keepora median {statistics.median(kp):.1f} ms (max {max(kp):.1f})"
              + (f", copyq median {statistics.median(q):.1f} ms" if q else ""), flush=True)
    print()
    print("| items | Keepora copy → on disk, median | max | CopyQ copy → in model, median | ratio |")
    print("|---:|---:|---:|---:|---:|")
    for size, kp_med, kp_max, q_med in rows:
        ratio = f"{kp_med / q_med:.2f}" if q_med else "–"
        q_text = f"{q_med:.1f} ms" if q_med else "– (CopyQ caps a tab at 10 000)" if size > 10000 else "–"
        print(f"| {size} | {kp_med:.1f} ms | {kp_max:.1f} ms | {q_text} | {ratio} |")


if __name__ == "__main__":
    sys.exit(main())
