#!/usr/bin/env python3
"""Start-up of Keepora: exec → main window visible, and resident memory.

For each repository size, a program folder is filled with that many items
(keepora-bench-fill) and Keepora is started several times on a private X
display, each time until its main window is visible, then ended (SIGTERM, as
a session end does). Reports median and spread of the time to the window,
the resident memory one second after the window and its peak until then, and
the load average of the machine. With --huge-pages each size is also started
with the C library told to back large blocks with huge pages
(GLIBC_TUNABLES=glibc.malloc.hugetlb=1), which the program once did for
large histories by restarting itself; with compact rows it no longer pays.

Usage: bench/startup.py [--sizes 0,10000,100000] [--runs 5] [--huge-pages]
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
        env = dict(desk.env)
        env.pop("KEEPORA_TRACE", None)
        if huge:
            env["GLIBC_TUNABLES"] = "glibc.malloc.hugetlb=1"
        times, memory, peaks = [], [], []
        load_before = os.getloadavg()
        for _ in range(runs):
            t0 = now_ms()
            proc = subprocess.Popen([program], cwd=program_dir, env=env, stdout=DEVNULL, stderr=DEVNULL)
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
        return times, memory, peaks, (load_before, os.getloadavg())
    finally:
        desk.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--sizes", default="0,10000,100000")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--huge-pages", action="store_true", help="also measure with huge pages for large blocks")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    print("| items | huge pages | exec → window, ms median (min–max) | resident MB, median | peak resident MB | load avg |")
    print("|---:|---|---:|---:|---:|---:|")
    for size in [int(s) for s in args.sizes.split(",")]:
        for huge in ((False, True) if args.huge_pages else (False,)):
            times, memory, peaks, load = measure(build, size, args.runs, huge)
            print(f"| {size} | {'on' if huge else 'off'} | {statistics.median(times):.0f} "
                  f"({min(times):.0f}–{max(times):.0f}) | {statistics.median(memory):.0f} | "
                  f"{statistics.median(peaks):.0f} | "
                  f"{load[0][0]:.2f}→{load[1][0]:.2f} |", flush=True)


if __name__ == "__main__":
    sys.exit(main())
