#!/usr/bin/python3
"""Prints the row of a plug-in on the Plugins page of the program with the given process id, as a
screen reader finds it: the row's box, then "checked" or "unchecked" for its check box (the row's
first cell); it looks again until the row shows (at most 30 s).
    plugin-check.py PID NAME"""
import sys
import time
import warnings

import gi

warnings.simplefilter("ignore", DeprecationWarning)
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def find_row(acc, name, depth=0):
    if acc is None or depth > 40:
        return None
    if acc.get_role_name() == "table cell" and acc.get_child_count() >= 2:
        last = acc.get_child_at_index(acc.get_child_count() - 1)
        if last is not None and (last.get_name() or "") == name:
            return acc
    for i in range(acc.get_child_count()):
        found = find_row(acc.get_child_at_index(i), name, depth + 1)
        if found is not None:
            return found
    return None


def main():
    pid, name = int(sys.argv[1]), sys.argv[2]
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        try:
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app is None or app.get_process_id() != pid:
                    continue
                row = find_row(app, name)
                if row is None:
                    continue
                check = row.get_child_at_index(0)
                box = row.get_extents(Atspi.CoordType.SCREEN)
                if box.width > 0 and box.height > 0:
                    checked = check.get_state_set().contains(Atspi.StateType.CHECKED)
                    print("%d %d %d %d %s" % (box.x, box.y, box.width, box.height,
                                              "checked" if checked else "unchecked"))
                    return 0
        except gi.repository.GLib.Error:
            pass
        time.sleep(0.1)
    print("not found")
    return 1


if __name__ == "__main__":
    sys.exit(main())
