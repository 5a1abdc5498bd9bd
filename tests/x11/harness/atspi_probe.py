#!/usr/bin/python3
# Asks one program's main window for its place on the screen over AT-SPI, as
# a screen reader does all the time, again and again, and times each answer:
# the answer comes from the program's user-interface thread, so its time is
# how long that thread keeps the user waiting.
#
# Usage: atspi_probe.py PID INTERVAL_MS [TEXT]
# Prints "ready" once the window answers; asks every INTERVAL_MS until its
# standard input ends, then prints the answer times in milliseconds as one
# JSON list. With TEXT, it also reads the window's labels between two
# questions (untimed) and prints "seen" once one of them shows TEXT.
import json
import os
import select
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
import pyatspi  # noqa: E402
from gi.repository import Atspi  # noqa: E402


def main_window(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid and app.childCount > 0:
                return app.getChildAtIndex(0)
        except Exception:
            continue
    return None


def labels(node, depth=0, found=None):
    found = [] if found is None else found
    if node is None or depth > 40:
        return found
    try:
        if node.getRoleName() == "label":
            found.append(node)
        for i in range(min(node.childCount, 200)):
            labels(node.getChildAtIndex(i), depth + 1, found)
    except Exception:
        pass
    return found


def shows(label, text):
    try:
        # The name as it is now, not as the bus last told it.
        label.clear_cache()
        return text in (label.name or "")
    except Exception:
        return False


def main():
    pid = int(sys.argv[1])
    interval = int(sys.argv[2]) / 1000.0
    text = sys.argv[3] if len(sys.argv) > 3 else None
    # A stalled program is waited for, however long: that time is the measure.
    Atspi.set_timeout(180000, 180000)
    window = None
    deadline = time.monotonic() + 30
    while window is None and time.monotonic() < deadline:
        window = main_window(pid)
        if window is None:
            time.sleep(0.1)
    if window is None:
        sys.exit("the program is not on the accessibility bus")
    watched = labels(window) if text else []
    component = window.queryComponent()
    component.getExtents(pyatspi.DESKTOP_COORDS)
    print("ready", flush=True)
    times = []
    while True:
        start = time.monotonic()
        component.getExtents(pyatspi.DESKTOP_COORDS)
        times.append(round((time.monotonic() - start) * 1000.0, 2))
        if watched and any(shows(label, text) for label in watched):
            print("seen", flush=True)
            watched = []
        readable, _, _ = select.select([sys.stdin], [], [], interval)
        if readable and not os.read(sys.stdin.fileno(), 4096):
            break
    print(json.dumps(times), flush=True)


if __name__ == "__main__":
    main()
