#!/usr/bin/python3
"""Prints what a screen reader finds in the windows of the program with the given process id, one
object per line as "role|name|states" (states: sensitive, showing, checked, as they apply), in tree
order. With --until TEXT it looks again until a line contains TEXT (at most 30 s).
    read-accessibles.py PID [--until TEXT]"""
import sys
import time
import warnings

import gi

warnings.simplefilter("ignore", DeprecationWarning)
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

STATES = [("sensitive", Atspi.StateType.SENSITIVE), ("showing", Atspi.StateType.SHOWING),
          ("checked", Atspi.StateType.CHECKED)]


def walk(acc, lines, depth=0):
    if acc is None or depth > 40:
        return
    states = acc.get_state_set()
    flags = ",".join(name for name, state in STATES if states.contains(state))
    lines.append("%s|%s|%s" % (acc.get_role_name(), acc.get_name() or "", flags))
    for i in range(acc.get_child_count()):
        walk(acc.get_child_at_index(i), lines, depth + 1)


def read(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            lines = []
            walk(app, lines)
            return lines
    return None


def main():
    pid = int(sys.argv[1])
    until = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--until" else None
    deadline = time.monotonic() + 30
    while True:
        try:
            lines = read(pid)
        except gi.repository.GLib.Error:
            lines = None
        if lines is not None and (until is None or any(until in line for line in lines)):
            print("\n".join(lines))
            return 0
        if time.monotonic() > deadline:
            print("\n".join(lines or ["no such program"]))
            return 1
        time.sleep(0.1)


if __name__ == "__main__":
    sys.exit(main())
