#!/usr/bin/python3
"""Prints the tiles a screen reader finds on screen in the program with the given process id, one a
line as "NAME|selected" or "NAME|", in the grid's order; it looks again until one shows (at most 30 s).
    shown-tiles.py PID"""
import pathlib
import sys

# The shared module is read from the source tree, which keeps no compiled copies.
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tests" / "support"))
import atspi_reader as at  # noqa: E402
from atspi_reader import Atspi, GLib  # noqa: E402


def tiles(pid):
    app = at.application(pid)
    if app is None:
        return None
    lines = []
    for acc in at.walk(app, tolerant=True):
        if acc.get_role() != Atspi.Role.ICON or not at.is_role(acc.get_parent(), "layered pane"):
            continue
        states = acc.get_state_set()
        if not states.contains(Atspi.StateType.SHOWING):
            continue
        lines.append("%s|%s" % (acc.get_name() or "", "selected" if states.contains(Atspi.StateType.SELECTED) else ""))
    return lines or None


def main():
    try:
        lines = at.wait_for(at.deadline(30), lambda: tiles(int(sys.argv[1])), "tiles")
    except (at.Timeout, GLib.Error):
        print("no tiles")
        return 1
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
