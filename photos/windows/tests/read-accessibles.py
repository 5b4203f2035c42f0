#!/usr/bin/python3
"""Prints what a screen reader finds in the windows of the program with the given process id, one
object per line as "role|name|states" (states: sensitive, showing, checked, as they apply), in tree
order. With --until TEXT it looks again until a line contains TEXT (at most 30 s).
    read-accessibles.py PID [--until TEXT]"""
import pathlib
import sys
import time

# The shared module is read from the source tree, which keeps no compiled copies.
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tests" / "support"))
import atspi_reader as at  # noqa: E402
from atspi_reader import Atspi, GLib  # noqa: E402

STATES = [("sensitive", Atspi.StateType.SENSITIVE), ("showing", Atspi.StateType.SHOWING),
          ("checked", Atspi.StateType.CHECKED)]


def line(acc):
    states = acc.get_state_set()
    flags = ",".join(name for name, state in STATES if states.contains(state))
    return "%s|%s|%s" % (acc.get_role_name(), acc.get_name() or "", flags)


def read(pid):
    app = at.application(pid)
    return [line(acc) for acc in at.walk(app)] if app is not None else None


def main():
    pid = int(sys.argv[1])
    until = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--until" else None
    deadline = at.deadline(30)
    while True:
        try:
            lines = read(pid)
        except GLib.Error:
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
