#!/usr/bin/env python3
"""Start-up of Keepora: exec → main window visible, and resident memory.

For each repository size, a program folder is filled with that many items
(keepora-bench-fill) and Keepora is started several times on a private X
display, each time until its main window is visible, then ended (SIGTERM, as
a session end does). Reports median and spread of the time to the window,
the resident memory one second after the window and its peak until then, and
the load average of the machine; and, from the program's own trace
(KEEPORA_TRACE), the moment its window was first painted, rows and all: a
mapped window is not yet a drawn one. CopyQ runs beside it with the same number
of items (in tabs of 10 000, its limit per tab), timed from exec of
`copyq --start-server show` until its main window is visible. With --huge-pages each size is also started
with the C library told to back large blocks with huge pages
(GLIBC_TUNABLES=glibc.malloc.hugetlb=1), which the program once did for
large histories by restarting itself; with compact rows it no longer pays.

Usage: bench/startup.py [--sizes 0,10000,100000] [--runs 5] [--huge-pages] [--no-copyq]
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from capture_latency import DEVNULL, Desktop, now_ms, wait_until  # noqa: E402


def rss_mb(pid, field="VmRSS:"):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field):
                return int(line.split()[1]) / 1024.0
    return 0.0


def measure(build, size, runs, huge):
    desk = Desktop()
    try:
        program_dir = os.path.join(desk.home, "program")
        os.makedirs(program_dir)
        program = os.path.join(program_dir, "keepora")
        shutil.copy(os.path.join(build, "app", "keepora"), program)
        subprocess.run([os.path.join(build, "bench", "keepora-bench-fill"), program_dir, str(size)], check=True)
        env = dict(desk.env)  # KEEPORA_TRACE set: the program says when its window is painted
        if huge:
            env["GLIBC_TUNABLES"] = "glibc.malloc.hugetlb=1"
        times, painted, memory, peaks = [], [], [], []
        load_before = os.getloadavg()
        for run in range(runs):
            trace = os.path.join(desk.home, f"trace{run}")
            t0 = now_ms()
            with open(trace, "w") as err:
                proc = subprocess.Popen([program], cwd=program_dir, env=env, stdout=DEVNULL, stderr=err)
            if not wait_until(lambda: desk.run(["xdotool", "search", "--onlyvisible", "--name", "^Keepora 2.4.0$"],
                                               stdout=DEVNULL).returncode == 0, 60, 0.005):
                proc.kill()
                raise RuntimeError("Keepora did not start")
            times.append(now_ms() - t0)
            wait_until(lambda: False, 1.0, 0.1)
            memory.append(rss_mb(proc.pid))
            peaks.append(rss_mb(proc.pid, "VmHWM:"))
            proc.send_signal(signal.SIGTERM)
            proc.wait(30)
            with open(trace) as err:
                moments = [line.split() for line in err if line.startswith("keepora-trace window-painted ")]
            if moments:
                painted.append(int(moments[0][2]) - t0)
        return times, memory, peaks, (load_before, os.getloadavg()), painted
    finally:
        desk.close()


def measure_copyq(size, runs):
    """CopyQ with the same number of items of ~200 characters, in tabs of at
    most 10 000 (its limit per tab), started as its server with its main
    window shown, until that window is visible; resident memory of the
    server as for Keepora."""
    desk = Desktop()
    try:
        desk.run(["copyq", "--start-server", "config", "maxitems", "10000"], stdout=DEVNULL, stderr=DEVNULL, check=True)
        for start in range(0, size, 1000):
            n = min(1000, size - start)
            tab = f"&items{start // 10000}" if start >= 10000 else "&clipboard"
            desk.run(["copyq", "tab", tab, "eval",
                      f"for (var i = {start}; i < {start + n}; ++i) add('Item ' + i + ': ' + "
                      f"'The quick brown fox jumps over the lazy dog. '.repeat(5).substr(0, 190))"],
                     stdout=DEVNULL, stderr=DEVNULL, check=True)
        desk.run(["copyq", "exit"], stdout=DEVNULL, stderr=DEVNULL)
        wait_until(lambda: not server_pids(desk), 30, 0.05)
        times, memory, peaks = [], [], []
        load_before = os.getloadavg()
        for _ in range(runs):
            t0 = now_ms()
            client = subprocess.Popen(["copyq", "--start-server", "show"], env=desk.env, stdout=DEVNULL, stderr=DEVNULL)
            if not wait_until(lambda: desk.run(["xdotool", "search", "--onlyvisible", "--class", "^copyq$"],
                                               stdout=DEVNULL, stderr=DEVNULL).returncode == 0, 60, 0.005):
                raise RuntimeError("CopyQ did not show its window")
            times.append(now_ms() - t0)
            client.wait(30)
            wait_until(lambda: False, 1.0, 0.1)
            pids = server_pids(desk)
            memory.append(rss_mb(pids[0]) if pids else 0.0)
            peaks.append(rss_mb(pids[0], "VmHWM:") if pids else 0.0)
            desk.run(["copyq", "exit"], stdout=DEVNULL, stderr=DEVNULL)
            wait_until(lambda: not server_pids(desk), 30, 0.05)
        return times, memory, peaks, (load_before, os.getloadavg()), []
    finally:
        desk.close()


def server_pids(desk):
    """CopyQ's server processes of this desktop (its HOME), oldest first."""
    pids = []
    for pid in subprocess.run(["pgrep", "-x", "copyq"], capture_output=True, text=True).stdout.split():
        try:
            with open(f"/proc/{pid}/environ", "rb") as environ:
                if f"HOME={desk.home}".encode() in environ.read().split(b"\0"):
                    pids.append(int(pid))
        except OSError:
            pass
    return sorted(pids)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--sizes", default="0,10000,100000")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--huge-pages", action="store_true", help="also measure with huge pages for large blocks")
    parser.add_argument("--no-copyq", action="store_true", help="do not start CopyQ beside it")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    copyq = not args.no_copyq and shutil.which("copyq")
    print("| items | program | exec → window visible, ms median (min–max) | exec → window and rows painted |"
          " resident MB, median | peak resident MB | load avg |" + (" Keepora / CopyQ time |" if copyq else ""))
    print("|---:|---|---:|---:|---:|---:|---:|" + ("---:|" if copyq else ""))

    def row(size, name, result, ratio=""):
        times, memory, peaks, load, painted = result
        drawn = (f"{statistics.median(painted):.0f} ({min(painted):.0f}–{max(painted):.0f})"
                 if painted else "—")
        print(f"| {size} | {name} | {statistics.median(times):.0f} "
              f"({min(times):.0f}–{max(times):.0f}) | {drawn} | {statistics.median(memory):.0f} | "
              f"{statistics.median(peaks):.0f} | "
              f"{load[0][0]:.2f}→{load[1][0]:.2f} |" + (f" {ratio} |" if copyq else ""), flush=True)

    for size in [int(s) for s in args.sizes.split(",")]:
        keepora = measure(build, size, args.runs, False)
        other = measure_copyq(size, args.runs) if copyq else None
        ratio = f"{statistics.median(keepora[0]) / statistics.median(other[0]):.2f}" if other else ""
        row(size, "Keepora", keepora, ratio)
        if args.huge_pages:
            row(size, "Keepora, huge pages", measure(build, size, args.runs, True))
        if other:
            row(size, "CopyQ 6.4 (server)", other)


if __name__ == "__main__":
    sys.exit(main())
