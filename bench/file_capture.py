#!/usr/bin/env python3
"""Time to keep a large picture and a folder of many small files.

A 4000 x 3000 PNG is copied as image/png with xclip, to Keepora and (on its
own display) to CopyQ, each timed until it has kept the picture: Keepora until
the container on disk is replaced, with the stored PNG compared byte for byte
with the source; CopyQ until its item count grows. Then a folder of 10 000
small files is copied as text/uri-list to Keepora, timed until it is kept,
noting whether the progress notice was on screen meanwhile.

Usage: bench/file_capture.py [--build DIR] [--files 10000]
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
from capture_latency import DEVNULL, Desktop, now_ms, wait_until  # noqa: E402


def start_keepora(desk, build):
    program_dir = os.path.join(desk.home, "program")
    os.makedirs(program_dir)
    shutil.copy(os.path.join(build, "app", "keepora"), os.path.join(program_dir, "keepora"))
    subprocess.run([os.path.join(build, "bench", "keepora-bench-fill"), program_dir, "0"], check=True)
    desk.spawn([os.path.join(program_dir, "keepora")], cwd=program_dir)
    if not wait_until(lambda: desk.run(["xdotool", "search", "--onlyvisible", "--name", "^Keepora 2.4.0$"],
                                       stdout=DEVNULL).returncode == 0, 60, 0.05):
        raise RuntimeError("Keepora did not start")
    time.sleep(0.5)
    return os.path.join(program_dir, "data")


def inode(path):
    try:
        return os.stat(path).st_ino
    except FileNotFoundError:
        return None


def copy_file_as(desk, path, mime):
    with open(path, "rb") as f:
        subprocess.Popen(["xclip", "-selection", "clipboard", "-t", mime], stdin=f, env=desk.env,
                         stdout=DEVNULL, stderr=DEVNULL).wait()


def keepora_picture(build, png):
    desk = Desktop()
    try:
        data = start_keepora(desk, build)
        container = os.path.join(data, "OrvantoSettings", "ClipboardContainer.stm")
        before = inode(container)
        t0 = now_ms()
        copy_file_as(desk, png, "image/png")
        if not wait_until(lambda: inode(container) != before, 30):
            raise RuntimeError("picture not kept")
        elapsed = now_ms() - t0
        same = filecmp.cmp(png, os.path.join(data, "image1.png"), shallow=False)
        return elapsed, same
    finally:
        desk.close()


def copyq_picture(png):
    desk = Desktop()
    try:
        desk.spawn(["copyq"])
        wait_until(lambda: desk.run(["copyq", "eval", "1"], stdout=DEVNULL, stderr=DEVNULL).returncode == 0, 30, 0.1)
        monitor = desk.spawn(["copyq", "eval", "var n = count(); while (count() == n) sleep(1); print(Date.now())"],
                             stdout=subprocess.PIPE, text=True)
        time.sleep(0.5)
        t0 = now_ms()
        copy_file_as(desk, png, "image/png")
        out, _ = monitor.communicate(timeout=60)
        return float(out.strip()) - t0
    finally:
        desk.close()


def keepora_folder(build, files):
    desk = Desktop()
    try:
        data = start_keepora(desk, build)
        folder = os.path.join(desk.home, "many")
        os.makedirs(folder)
        for i in range(files):
            with open(os.path.join(folder, f"note{i:05d}.txt"), "w") as f:
                f.write(f"small file {i}\n" * 4)
        uri = os.path.join(desk.home, "uri.txt")
        with open(uri, "w") as f:
            f.write("file://" + folder + "\r\n")
        container = os.path.join(data, "OrvantoSettings", "ClipboardContainer.stm")
        before = inode(container)
        seen_notice = []

        def watch():
            while inode(container) == before:
                if desk.run(["xdotool", "search", "--onlyvisible", "--name", "^Keepora - processing$"],
                            stdout=DEVNULL, stderr=DEVNULL).returncode == 0:
                    seen_notice.append(now_ms())
                    return
                time.sleep(0.02)

        watcher = threading.Thread(target=watch)
        t0 = now_ms()
        watcher.start()
        copy_file_as(desk, uri, "text/uri-list")
        if not wait_until(lambda: inode(container) != before, 300):
            raise RuntimeError("folder not kept")
        elapsed = now_ms() - t0
        watcher.join(5)
        stored = sum(len(f) for _, _, f in os.walk(os.path.join(data, "many")))
        return elapsed, stored, (seen_notice[0] - t0) if seen_notice else None
    finally:
        desk.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--files", type=int, default=10000)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="kp-files-")
    try:
        png = os.path.join(work, "big.png")
        # A smooth, photo-like picture (plain plasma noise would not compress).
        subprocess.run(["convert", "-size", "4000x3000", "plasma:", "-blur", "0x3", "-depth", "8", png], check=True)
        print(f"picture: 4000 x 3000 PNG of {os.path.getsize(png) / 1e6:.1f} MB")
        k, same = keepora_picture(build, png)
        q = copyq_picture(png) if shutil.which("copyq") else None
        print(f"| picture kept | Keepora {k:.0f} ms (stored bytes identical: {same}) | "
              f"CopyQ {q:.0f} ms | ratio {k / q:.2f} |" if q else f"Keepora {k:.0f} ms, identical {same}")
        t, stored, notice = keepora_folder(build, args.files)
        print(f"| folder of {args.files} files kept | {t:.0f} ms | {stored} files stored | "
              f"progress notice shown after {notice:.0f} ms |" if notice is not None else
              f"| folder of {args.files} files kept | {t:.0f} ms | {stored} files stored | notice not seen |")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
