#!/usr/bin/python3
# Asks one program's main window for its place on the screen over AT-SPI, as
# a screen reader does all the time, again and again, and times each answer:
# the answer comes from the program's user-interface thread, so its time is
# how long that thread keeps the user waiting.
#
# Usage: atspi_probe.py PID INTERVAL_MS
# Prints "ready" once the window answers; asks every INTERVAL_MS until its
# standard input ends, then prints the answer times in milliseconds as one
# JSON list.
import json
import os
import select
import sys
import time

import pyatspi
from gi.repository import Atspi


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


def main():
    pid = int(sys.argv[1])
    interval = int(sys.argv[2]) / 1000.0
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
    component = window.queryComponent()
    component.getExtents(pyatspi.DESKTOP_COORDS)
    print("ready", flush=True)
    times = []
    while True:
        start = time.monotonic()
        component.getExtents(pyatspi.DESKTOP_COORDS)
        times.append(round((time.monotonic() - start) * 1000.0, 2))
        readable, _, _ = select.select([sys.stdin], [], [], interval)
        if readable and not os.read(sys.stdin.fileno(), 4096):
            break
    print(json.dumps(times), flush=True)


if __name__ == "__main__":
    main()
