#!/usr/bin/python3
"""Prints the row of a plug-in on the Plugins page of the program with the given process id, as a
screen reader finds it: the row's box, then "checked" or "unchecked" for its check box (the row's
first cell); it looks again until the row shows (at most 30 s).
    plugin-check.py PID NAME"""
import pathlib
import sys

# The shared module is read from the source tree, which keeps no compiled copies.
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tests" / "support"))
import atspi_reader as at  # noqa: E402
from atspi_reader import Atspi  # noqa: E402


def is_row_of(name):
    def test(acc):
        if acc.get_child_count() < 2:
            return False
        last = acc.get_child_at_index(acc.get_child_count() - 1)
        return last is not None and (last.get_name() or "") == name
    return test


def shown_row(pid, name):
    """The row's box and its check box's state, once the row is on the screen."""
    app = at.application(pid)
    row = at.find(app, "table cell", where=is_row_of(name)) if app is not None else None
    if row is None:
        return None
    box = at.extents(row)
    if box.width <= 0 or box.height <= 0:
        return None
    checked = at.has_state(row.get_child_at_index(0), Atspi.StateType.CHECKED)
    return "%d %d %d %d %s" % (box.x, box.y, box.width, box.height, "checked" if checked else "unchecked")


def main():
    pid, name = int(sys.argv[1]), sys.argv[2]
    try:
        print(at.wait_for(at.deadline(30), lambda: shown_row(pid, name), "the row of " + name))
    except at.Timeout:
        print("not found")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
