#!/usr/bin/python3
# Prints, as JSON, what a screen reader sees of one program's windows: every
# accessible object with its role, name and, for tables and lists, the text of
# their cells. Usage: atspi_view.py PID
#        atspi_view.py PID press NAME   (clicks the showing button NAME)
#        atspi_view.py PID focus NAME   (puts the keyboard focus on NAME)
#        atspi_view.py PID where NAME   (prints x, y, width and height of NAME)
#        atspi_view.py PID latency SECONDS
#            (asks the first window for its place on the screen, one question
#            after another for SECONDS, and prints when each was asked, on the
#            monotonic clock, and how long its answer took, both in ms)
import json
import sys
import time

import pyatspi


def walk(node, depth, out):
    if node is None or depth > 40:
        return
    try:
        role = node.getRoleName()
        name = node.name or ""
        states = node.getState()
        entry = {"role": role, "name": name, "depth": depth,
                 "showing": states.contains(pyatspi.STATE_SHOWING)}
        try:
            text = node.queryText()
            entry["text"] = text.getText(0, -1)
        except NotImplementedError:
            pass
        out.append(entry)
        if role in ("table", "tree table", "list", "tree"):
            cells = []
            count = min(node.childCount, 400)
            for i in range(count):
                child = node.getChildAtIndex(i)
                if child is not None:
                    cells.append(child.name or "")
            entry["cells"] = cells
            return
        for i in range(min(node.childCount, 200)):
            walk(node.getChildAtIndex(i), depth + 1, out)
    except Exception as error:  # an object that went away while we looked
        out.append({"error": str(error), "depth": depth})


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def find(node, name, roles, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if (node.name == name and node.getState().contains(pyatspi.STATE_SHOWING)
                and (not roles or node.getRoleName() in roles)):
            return node
        for i in range(min(node.childCount, 200)):
            found = find(node.getChildAtIndex(i), name, roles, depth + 1)
            if found is not None:
                return found
    except Exception:
        pass
    return None


def main():
    pid = int(sys.argv[1])
    app = application(pid)
    if app is None:
        sys.exit("no such program on the accessibility bus")
    if len(sys.argv) > 3 and sys.argv[2] == "latency":
        # The extents are never cached: each question is answered by the
        # program's own event loop.
        window = app.getChildAtIndex(0)
        component = window.queryComponent()
        component.getExtents(pyatspi.DESKTOP_COORDS)  # the first sets up the way
        samples = []
        print("measuring", file=sys.stderr, flush=True)
        end = time.monotonic() + float(sys.argv[3])
        while time.monotonic() < end:
            start = time.monotonic()
            component.getExtents(pyatspi.DESKTOP_COORDS)
            samples.append([round(start * 1000.0, 1), round((time.monotonic() - start) * 1000.0, 2)])
        json.dump({"samples": samples}, sys.stdout)
        return
    if len(sys.argv) > 3 and sys.argv[2] == "where":
        target = find(app, sys.argv[3], ())
        if target is None:
            sys.exit("nothing showing is named " + sys.argv[3])
        box = target.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        json.dump([box.x, box.y, box.width, box.height], sys.stdout)
        return
    if len(sys.argv) > 3:
        # A button to press, a field to type into.
        roles = ("push button", "page tab", "toggle button") if sys.argv[2] == "press" else ("text", "entry")
        target = find(app, sys.argv[3], roles)
        if target is None:
            sys.exit("nothing showing is named " + sys.argv[3])
        if sys.argv[2] == "press":
            target.queryAction().doAction(0)
        elif sys.argv[2] == "focus":
            target.queryComponent().grabFocus()
        return
    out = []
    walk(app, 0, out)
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
