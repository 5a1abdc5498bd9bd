#!/usr/bin/env python3
"""Copy-to-kept latency of Keepora beside CopyQ, measured end to end.

For each repository size, Keepora runs on a private X display with a program
folder pre-filled with that many items; unique texts are copied with xclip
0.3 s apart. Each copy is timed twice: until the row is shown (the main
window's list of the last item) and until it is durable on disk (the save
that holds it returned: journal record written and synced). Keepora reports
both moments on its error output when KEEPORA_TRACE is set. The bytes that
reach the disk per copy are the growth of the journal plus any container or
journal rewritten meanwhile. CopyQ runs on a display of its own with the
same copies, timed until the item is in its model (a long-running
`copyq eval` script that polls read(0) every millisecond); it writes nothing
to disk until much later.

One large text of varied words is copied too (at the first size), checked
byte for byte in the stored item, and timed the same way in both programs.

Every figure comes with its median, 90th and 99th percentile (nearest rank)
and the load average of the machine before and after its run.

Usage: bench/capture_latency.py [--sizes 0,1000,10000,100000] [--copies 100]
Needs a build with -DKEEPORA_BUILD_BENCH=ON in build/ (or --build DIR) and
the Debian packages xvfb, icewm, xclip and copyq.
"""
import argparse
import json
import os
import queue
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

DEVNULL = subprocess.DEVNULL


def now_ms():
    return time.time() * 1000.0


class Desktop:
    """A private Xvfb display with icewm, a private session bus, and a private home."""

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
        self.env = dict(os.environ, DISPLAY=self.display, HOME=self.home, KEEPORA_TRACE="1",
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb")
        # A desktop session has a session bus: without one every program that
        # asks for it starts a bus of its own through dbus-launch first.
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=self.env,
                               stdout=subprocess.PIPE, stderr=DEVNULL, text=True)
        self.procs.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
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


def big_text(run, megabytes):
    """Varied words, so that no compression or run-length shortcut helps."""
    rng = random.Random(run)
    words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyzäöü") for _ in range(rng.randint(2, 11)))
             for _ in range(5000)]
    parts, size = [f"big-{run}: "], 0
    while size < megabytes * 1024 * 1024:
        line = " ".join(rng.choice(words) for _ in range(12)) + "\n"
        parts.append(line)
        size += len(line)
    return "".join(parts)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[max(0, min(len(ordered) - 1, int(round(p / 100.0 * len(ordered) + 0.5)) - 1))]


def summary(values):
    return {"median": statistics.median(values), "p90": percentile(values, 90),
            "p99": percentile(values, 99), "max": max(values), "n": len(values)}


def slowest(values, n=3):
    """The n slowest of a series with their places in it (0 = the first)."""
    ranked = sorted(range(len(values)), key=lambda i: values[i], reverse=True)[:n]
    return ", ".join(f"{i}: {values[i]:.0f}" for i in ranked)


class Trace:
    """The moments Keepora reports on its error output (KEEPORA_TRACE)."""

    def __init__(self, stream):
        self.events = queue.Queue()
        self.seen = []  # read while waiting for another kind
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            parts = line.decode("utf-8", "replace").split()
            if len(parts) == 3 and parts[0] == "keepora-trace":
                self.events.put((parts[1], float(parts[2])))

    def wait_for(self, what, after, seconds):
        """The first `what` event at or after the time `after`, in epoch ms."""
        for i, (kind, stamp) in enumerate(self.seen):
            if kind == what and stamp >= after:
                del self.seen[i]
                return stamp
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            try:
                kind, stamp = self.events.get(timeout=0.05)
            except queue.Empty:
                continue
            if kind == what and stamp >= after:
                return stamp
            self.seen.append((kind, stamp))
        return None

    def drain(self):
        self.seen = []
        while not self.events.empty():
            self.events.get_nowait()


def file_state(path):
    try:
        st = os.stat(path)
        return (st.st_ino, st.st_size)
    except FileNotFoundError:
        return (None, 0)


def bytes_between(before, after):
    """What reached a file between two states: its growth, or its whole size when replaced."""
    if after[0] != before[0]:
        return after[1]
    return max(0, after[1] - before[1])


def measure_keepora(build, size, count, big_mb):
    desk = Desktop()
    try:
        program_dir = os.path.join(desk.home, "program")
        os.makedirs(program_dir)
        program = os.path.join(program_dir, "keepora")
        shutil.copy(os.path.join(build, "app", "keepora"), program)
        subprocess.run([os.path.join(build, "bench", "keepora-bench-fill"), program_dir, str(size)], check=True)
        settings = os.path.join(program_dir, "data", "OrvantoSettings")
        container = os.path.join(settings, "ClipboardContainer.stm")
        journal = container + ".journal"
        started = now_ms()
        proc = desk.spawn([program], cwd=program_dir, stderr=subprocess.PIPE)
        trace = Trace(proc.stderr)
        if not wait_until(lambda: desk.run(["xdotool", "search", "--onlyvisible", "--name", "^Keepora 2.4.0$"],
                                           stdout=DEVNULL).returncode == 0, 60, 0.05):
            raise RuntimeError("Keepora did not start")
        window_ms = now_ms() - started
        time.sleep(0.5)
        rss_kb = 0
        with open(f"/proc/{proc.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    rss_kb = int(line.split()[1])

        load_before = os.getloadavg()
        visible, painted, durable, written = [], [], [], []
        sent = texts(f"k{size}", count)
        for text in sent:
            trace.drain()
            states = [file_state(container), file_state(journal)]
            t0 = now_ms()
            desk.copy(text)
            shown = trace.wait_for("visible", t0, 10)
            kept = trace.wait_for("durable", shown or t0, 10)
            drawn = trace.wait_for("painted", shown or t0, 10)
            if shown is None or kept is None or drawn is None:
                raise RuntimeError("copy not shown, painted and kept within 10 s")
            visible.append(shown - t0)
            painted.append(drawn - t0)
            durable.append(kept - t0)
            written.append(sum(bytes_between(b, file_state(p)) for b, p in zip(states, [container, journal])))
            time.sleep(max(0.0, 0.3 - (now_ms() - t0) / 1000.0))
        load_after = os.getloadavg()
        big = None
        big_sent = None
        if big_mb:
            big_sent = big_text(f"k{size}", big_mb)
            trace.drain()
            t0 = now_ms()
            desk.copy(big_sent)
            kept = trace.wait_for("durable", t0, 60)
            if kept is None:
                raise RuntimeError(f"the {big_mb} MB copy was not kept within 60 s")
            big = kept - t0
        # Every copy must really be on disk, the large one byte for byte.
        out = subprocess.run([os.path.join(build, "app", "keepora-inspect"), "--json",
                              os.path.join(program_dir, "data")], capture_output=True, check=True).stdout
        contents = {item["TheContent"] for item in json.loads(out)["items"]}
        stripped = {c.rstrip("\r\n") for c in contents}
        missing = [t for t in sent if t not in stripped]
        if missing:
            raise RuntimeError(f"{len(missing)} copies missing from the container")
        if big_sent is not None and big_sent.replace("\n", "\r\n") not in contents:
            raise RuntimeError(f"the {big_mb} MB copy is not stored as it was copied")
        return {"visible": visible, "painted": painted, "durable": durable, "written": written, "big": big,
                "load": (load_before, load_after), "window_ms": window_ms, "rss_kb": rss_kb}
    finally:
        desk.close()


def measure_copyq(size, count, big_mb):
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

        def timed_copy(text, seconds):
            key = text.split(":")[0]
            t0 = now_ms()
            desk.copy(text)
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                line = monitor.stdout.readline()
                if not line:
                    raise RuntimeError("CopyQ monitor ended")
                stamp, _, name = line.strip().partition(" ")
                if name == key:
                    return float(stamp) - t0, t0
            raise RuntimeError("CopyQ did not take the copy")

        load_before = os.getloadavg()
        latencies = []
        for text in texts(f"q{size}", count):
            took, t0 = timed_copy(text, 10)
            latencies.append(took)
            time.sleep(max(0.0, 0.3 - (now_ms() - t0) / 1000.0))
        load_after = os.getloadavg()
        big = None
        if big_mb:
            text = big_text(f"q{size}", big_mb)
            big, _ = timed_copy(text, 60)
            stored = desk.run(["copyq", "read", "0"], capture_output=True).stdout.decode("utf-8", "replace")
            if stored != text:
                raise RuntimeError(f"CopyQ did not store the {big_mb} MB copy as it was copied")
        return {"model": latencies, "big": big, "load": (load_before, load_after)}
    finally:
        desk.close()


def fmt(values):
    x = summary(values)
    return f"{x['median']:.1f} / {x['p90']:.1f} / {x['p99']:.1f}"


def fmt_load(load):
    before, after = load
    return f"{before[0]:.2f}→{after[0]:.2f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--sizes", default="0,1000,10000,100000")
    parser.add_argument("--copies", type=int, default=100)
    parser.add_argument("--big-mb", type=int, default=20, help="size of the one big text copy (0: none)")
    parser.add_argument("--no-copyq", action="store_true")
    args = parser.parse_args()
    if args.copies < 100:
        print("note: fewer than 100 copies per size; the 99th percentile is then the largest value",
              file=sys.stderr)
    build = os.path.abspath(args.build)
    rows = []
    for index, size in enumerate(int(s) for s in args.sizes.split(",")):
        big_mb = args.big_mb if index == 0 else 0
        kp = measure_keepora(build, size, args.copies, big_mb)
        q = None
        if not args.no_copyq and size <= 10000 and shutil.which("copyq"):
            q = measure_copyq(size, args.copies, big_mb)
        rows.append((size, kp, q))
        if kp["big"] is not None:
            print(f"{args.big_mb} MB text copy: Keepora durable in {kp['big']:.0f} ms"
                  + (f", CopyQ in its model in {q['big']:.0f} ms" if q and q["big"] is not None else ""),
                  flush=True)
        print(f"size {size}: Keepora visible {fmt(kp['visible'])}, painted {fmt(kp['painted'])}, durable {fmt(kp['durable'])} ms "
              f"(median/p90/p99), first copy durable {kp['durable'][0]:.0f} ms, "
              f"slowest copies (number: ms) {slowest(kp['durable'])}, "
              f"{statistics.median(kp['written']):.0f} bytes per copy, "
              f"window after {kp['window_ms']:.0f} ms, {kp['rss_kb'] / 1024:.0f} MB resident, "
              f"load {fmt_load(kp['load'])}"
              + (f"; CopyQ in model {fmt(q['model'])} ms, load {fmt_load(q['load'])}" if q else ""),
              flush=True)
    print()
    print("| items | Keepora copy → visible, ms median / p90 / p99 | Keepora copy → row painted, ms "
          "median / p90 / p99 | Keepora copy → durable, ms "
          "median / p90 / p99 | bytes written per copy, median (max) | load avg | CopyQ copy → in model, "
          "ms median / p90 / p99 | load avg | painted / CopyQ median | durable / CopyQ median |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for size, kp, q in rows:
        q_text = fmt(q["model"]) if q else ("– (CopyQ caps a tab at 10 000)" if size > 10000 else "–")
        q_median = statistics.median(q["model"]) if q else None
        painted_ratio = f"{statistics.median(kp['painted']) / q_median:.2f}" if q else "–"
        ratio = f"{statistics.median(kp['durable']) / q_median:.2f}" if q else "–"
        print(f"| {size} | {fmt(kp['visible'])} | {fmt(kp['painted'])} | {fmt(kp['durable'])} | "
              f"{statistics.median(kp['written']):.0f} ({max(kp['written'])}) | {fmt_load(kp['load'])} | "
              f"{q_text} | {fmt_load(q['load']) if q else '–'} | {painted_ratio} | {ratio} |")


if __name__ == "__main__":
    sys.exit(main())
