#!/usr/bin/env python3
"""Large clipboard copies against the read limit, measured end to end.

Keepora runs on a private X display with its default settings; xclip offers
each payload, and the copy is timed until its row is in the container on disk
(or, for a copy above the read limit, until a small copy made right after it
is kept). Prints the time and Keepora's peak resident memory for each, beside
the payload's size.

Usage: bench/large_clipboard_reads.py [--build DIR]
Needs the Debian packages xvfb, icewm and xclip.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from capture_latency import DEVNULL, Desktop, wait_until  # noqa: E402

MB = 1024 * 1024


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


class PeakSampler:
    """The largest resident size seen, sampled every 2 ms (the kernel's own
    high-water mark is updated too lazily to be compared between copies)."""

    def __init__(self, pid):
        self.pid = pid
        self.peak = 0
        self.running = True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while self.running:
            self.peak = max(self.peak, resident_kb(self.pid))
            time.sleep(0.002)

    def stop(self):
        self.running = False
        self.thread.join()
        return self.peak


def png_like(path, size):
    # A PNG signature and header, then filler: kept as it is, never decoded.
    header = bytes.fromhex("89504e470d0a1a0a0000000d49484452000000400000003008060000000000000000")
    with open(path, "wb") as f:
        f.write(header)
        block = os.urandom(MB)
        left = size - len(header)
        while left > 0:
            f.write(block[:min(left, MB)])
            left -= MB


def text_file(path, size):
    line = b"a line of text for the clipboard history, long enough to look real\n"
    with open(path, "wb") as f:
        f.write((line * (size // len(line) + 1))[:size])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    desk = Desktop()
    try:
        program_dir = os.path.join(desk.home, "program")
        os.makedirs(program_dir)
        program = os.path.join(program_dir, "keepora")
        shutil.copy(os.path.join(build, "app", "keepora"), program)
        keepora = desk.spawn([program], cwd=program_dir)
        if not wait_until(lambda: desk.run(["xdotool", "search", "--onlyvisible", "--name", "^Keepora 2.4.0$"],
                                           stdout=DEVNULL).returncode == 0, 60, 0.05):
            raise RuntimeError("Keepora did not start")
        time.sleep(1)

        def rows():
            out = subprocess.run([os.path.join(build, "app", "keepora-inspect"), "--json",
                                  os.path.join(program_dir, "data")], capture_output=True).stdout
            try:
                return json.loads(out)["items"]
            except (ValueError, KeyError):
                return []

        def offer(path, target):
            p = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", path],
                                 env=desk.env, stdout=DEVNULL, stderr=DEVNULL)
            desk.clients.append(p)

        # The first copy also brings the help-page item: out of the way first.
        warm = os.path.join(desk.home, "warm")
        with open(warm, "w") as f:
            f.write("first copy\n")
        offer(warm, "UTF8_STRING")
        wait_until(lambda: len(rows()) >= 2, 30, 0.05)
        # A small copy for comparison, then the copy above the limit while the
        # history is small: what follows it shows its own cost, not that of
        # large items before it.
        cases = [("text", 1024, "UTF8_STRING"), ("text", 500 * MB, "UTF8_STRING"),
                 ("text", 20 * MB, "UTF8_STRING"), ("picture", 100 * MB, "image/png")]
        print(f"{'payload':>16} {'kept':>5} {'seconds':>8} {'RSS before MB':>14} {'peak MB':>8} "
              f"{'next small copy s':>18}")
        for kind, size, target in cases:
            path = os.path.join(desk.home, f"{kind}-{size}")
            (png_like if kind == "picture" else text_file)(path, size)
            before = len(rows())
            resident = resident_kb(keepora.pid)
            sampler = PeakSampler(keepora.pid)
            start = time.monotonic()
            offer(path, target)
            # Above the default limit of 256 MB nothing is kept: go on at once.
            kept = size <= 256 * MB and wait_until(lambda: len(rows()) > before, 120, 0.05)
            seconds = time.monotonic() - start
            # A small copy right after: how long until it is kept.
            small = os.path.join(desk.home, "small")
            with open(small, "w") as f:
                f.write(f"small copy after {kind} {size}\n")
            count = len(rows())
            start = time.monotonic()
            offer(small, "UTF8_STRING")
            wait_until(lambda: len(rows()) > count, 120, 0.01)
            # The large copy kept after all would be a second new row.
            kept = kept or len(rows()) - before > 1
            after = time.monotonic() - start
            if not kept:
                seconds = float("nan")
            label = f"{kind} {size // MB} MB" if size >= MB else f"{kind} {size} bytes"
            print(f"{label:>16} {'yes' if kept else 'no':>5} {seconds:8.2f} "
                  f"{resident / 1024:14.0f} {sampler.stop() / 1024:8.0f} {after:18.2f}", flush=True)
            os.remove(path)
        sizes = [(r.get("Caption", "")[:30], len(r.get("TheContent", "")), r.get("ItemSize")) for r in rows()]
        print("rows (caption, characters, ItemSize KB):", sizes)
    finally:
        desk.close()


if __name__ == "__main__":
    main()
