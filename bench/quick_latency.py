#!/usr/bin/env python3
"""The quick menu end to end on a real X display, at several repository sizes.

Keepora runs on a private Xvfb display (icewm) with a program folder
pre-filled with that many items (1 in 1000 a favourite) and the hotkey
CTRL+ALT+V. A recording editor of the test suite's own has the focus. Each
round first copies a new text with xclip, so the menu has to be rebuilt
(UpdateHKMenu set), then:

- hotkey → menu on screen: from just before `xdotool key ctrl+alt+v` starts
  to the X server's MapNotify of the menu window (seen by a watcher client);
- entry chosen → text pasted: with the "Last Used" sub-menu open, from just
  before `xdotool key Return` starts to the moment the editor's text changed
  (it prints its clock); the pasted text is checked.

Side by side, in the same run, the same measurements without Keepora's work:
`xdotool key ctrl+alt+k` → a bare client holding that grab prints the press
(the floor for a hotkey), and `xdotool key ctrl+v` straight into the editor →
its text changed (the floor for a paste). Both include xdotool's own start.

Usage: bench/quick_latency.py [--sizes 1000,10000,100000] [--rounds 30]
Needs a build with -DKEEPORA_BUILD_BENCH=ON in build/ (or --build DIR).
"""
import argparse
import os
import queue
import shutil
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from capture_latency import Desktop, DEVNULL, summary, wait_until  # noqa: E402


class Lines:
    """The lines a process prints, split, each with the monotonic time it was read."""

    def __init__(self, stream):
        self.queue = queue.Queue()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            self.queue.put((time.monotonic_ns(), line.decode("utf-8", "replace").split()))

    def drain(self):
        while not self.queue.empty():
            self.queue.get_nowait()

    def wait(self, accept, seconds=5):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            try:
                read_at, parts = self.queue.get(timeout=0.05)
            except queue.Empty:
                continue
            if accept(parts):
                return read_at, parts
        return None


def ms(ns):
    return ns / 1e6


def fmt(values):
    s = summary(values)
    return f"{s['median']:.1f} / {s['p90']:.1f} / {s['max']:.1f}"


def measure(build, size, rounds):
    desk = Desktop()
    try:
        program_dir = os.path.join(desk.home, "program")
        os.makedirs(program_dir)
        program = os.path.join(program_dir, "keepora")
        shutil.copy(os.path.join(build, "app", "keepora"), program)
        subprocess.run([os.path.join(build, "bench", "keepora-bench-fill"), program_dir, str(size),
                        f"--favorites={max(1, size // 1000)}", "--setting=HotKey=CTRL+ALT+V"], check=True)
        desk.spawn([program], cwd=program_dir)
        if not wait_until(lambda: desk.run(["xdotool", "search", "--onlyvisible", "--name", "^Keepora 2.4.0$"],
                                           stdout=DEVNULL).returncode == 0, 90, 0.05):
            raise RuntimeError("Keepora did not start")
        harness = os.path.join(build, "tests", "x11", "harness")
        watch = desk.spawn([os.path.join(build, "bench", "keepora-bench-map-watch")], stdout=subprocess.PIPE)
        maps = Lines(watch.stdout)
        maps.wait(lambda p: p == ["ready"])
        received = os.path.join(desk.home, "received.txt")
        target = desk.spawn([os.path.join(harness, "keepora-paste-target"), received], stdout=subprocess.PIPE)
        edits = Lines(target.stdout)
        target_id = None
        wait_until(lambda: desk.run(["xdotool", "search", "--onlyvisible", "--name", "^Paste target$"],
                                    stdout=DEVNULL).returncode == 0, 20, 0.05)
        target_id = desk.run(["xdotool", "search", "--onlyvisible", "--name", "^Paste target$"],
                             capture_output=True, text=True).stdout.split()[0]
        grabber = desk.spawn([os.path.join(harness, "keepora-key-grabber"), "6b"], stdout=subprocess.PIPE)
        presses = Lines(grabber.stdout)
        if not presses.wait(lambda p: p == ["grabbed"]):
            raise RuntimeError("the bare client could not grab ctrl+alt+k")

        def focus_target():
            desk.run(["xdotool", "windowactivate", "--sync", target_id], stdout=DEVNULL, stderr=DEVNULL)

        def clear_target():
            edits.drain()
            desk.run(["xdotool", "key", "ctrl+a", "BackSpace"])
            edits.wait(lambda p: p[1] == "0", 2)
            edits.drain()

        focus_target()
        menu, paste, floor_key, floor_paste = [], [], [], []
        for n in range(rounds + 1):  # the first round warms up and is not counted
            text = f"quick-{size}-{n} text chosen from the menu"
            desk.copy(text)
            time.sleep(0.4)  # the capture cycle keeps it and flags the menu for a rebuild
            focus_target()
            clear_target()

            maps.drain()
            start = time.monotonic_ns()
            desk.run(["xdotool", "key", "ctrl+alt+v"])
            shown = maps.wait(lambda p: len(p) == 3 and p[1] == "map")
            if shown is None:
                raise RuntimeError("the menu did not open")
            menu_ns = int(shown[1][0]) - start
            desk.run(["xdotool", "key", "Down", "Right"])
            if maps.wait(lambda p: len(p) == 3 and p[1] == "map") is None:
                raise RuntimeError("the sub-menu did not open")
            time.sleep(0.05)
            edits.drain()
            start = time.monotonic_ns()
            desk.run(["xdotool", "key", "Return"])
            pasted = edits.wait(lambda p: p[1] != "0")
            if pasted is None:
                raise RuntimeError("nothing was pasted")
            paste_ns = int(pasted[1][0]) - start
            time.sleep(0.1)
            with open(received, encoding="utf-8") as f:
                got = f.read()
            if got != text:
                raise RuntimeError(f"pasted {got!r}, expected {text!r}")

            # The floors, in the same conditions.
            clear_target()
            start = time.monotonic_ns()
            desk.run(["xdotool", "key", "ctrl+v"])
            direct = edits.wait(lambda p: p[1] != "0")
            presses.drain()
            key_start = time.monotonic_ns()
            desk.run(["xdotool", "key", "ctrl+alt+k"])
            pressed = presses.wait(lambda p: p == ["pressed"])
            if n == 0:
                continue
            menu.append(ms(menu_ns))
            paste.append(ms(paste_ns))
            if direct:
                floor_paste.append(ms(int(direct[1][0]) - start))
            if pressed:
                floor_key.append(ms(pressed[0] - key_start))
        return menu, paste, floor_key, floor_paste
    finally:
        desk.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="1000,10000,100000")
    parser.add_argument("--rounds", type=int, default=30)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    args = parser.parse_args()
    rows = []
    for size in [int(s) for s in args.sizes.split(",")]:
        load_before = os.getloadavg()[0]
        menu, paste, floor_key, floor_paste = measure(args.build, size, args.rounds)
        rows.append((size, menu, paste, floor_key, floor_paste, load_before, os.getloadavg()[0]))
        print(f"size {size}: hotkey → menu {fmt(menu)} ms, entry → pasted {fmt(paste)} ms "
              f"(median / p90 / max, {len(menu)} rounds)", flush=True)
    print()
    print("| items | hotkey → menu on screen, ms median / p90 / max | bare grab client, ms median "
          "| ratio | entry chosen → pasted, ms median / p90 / max | direct Ctrl+V, ms median | ratio | load avg |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|")
    for size, menu, paste, fk, fp, l0, l1 in rows:
        print(f"| {size} | {fmt(menu)} | {statistics.median(fk):.1f} | "
              f"{statistics.median(menu) / statistics.median(fk):.1f} | {fmt(paste)} | "
              f"{statistics.median(fp):.1f} | {statistics.median(paste) / statistics.median(fp):.1f} | "
              f"{l0:.2f} → {l1:.2f} |")


if __name__ == "__main__":
    sys.exit(main())
